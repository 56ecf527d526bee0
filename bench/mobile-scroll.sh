#!/usr/bin/env bash
# The mobile files pane scrolled through a folder of 5,000 entries: frame times and the heap.
set -euo pipefail
cd "$(dirname "$0")/.."
[ -f apps/web/dist/index.html ] || npm run build
unshare --net bash -c 'ip link set lo up && node bench/mobile-scroll.mjs "$@"' bash "$@"
