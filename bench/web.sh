#!/usr/bin/env bash
# Sizes of the web client's production bundles beside the reference build's.
set -euo pipefail
cd "$(dirname "$0")/.."
[ -f apps/web/dist/index.html ] || npm run build
node bench/web.mjs
