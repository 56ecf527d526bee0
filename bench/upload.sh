#!/usr/bin/env bash
# Uploads: the page's MD5 throughput in headless Chromium beside md5sum on the same bytes.
set -euo pipefail
cd "$(dirname "$0")/.."
node bench/upload/md5.mjs
