#!/usr/bin/env bash
# Markdown rendering in headless Chromium: a mixed 200,000-character document and hostile inputs.
set -euo pipefail
cd "$(dirname "$0")/.."
node bench/markdown/markdown.mjs
