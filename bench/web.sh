#!/usr/bin/env bash
# Sizes of the web client's production bundles beside the reference build's.
#   bench/web.sh [DIST]   (default apps/web/dist, built when missing)
set -euo pipefail
cd "$(dirname "$0")/.."
if [ $# -eq 0 ]; then
  [ -f apps/web/dist/index.html ] || npm run build
fi
node bench/web.mjs "$@"
