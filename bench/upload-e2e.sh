#!/usr/bin/env bash
# Uploads end to end: the page's upload engine in headless Chromium sends a 512 MiB file through
# the real gateway (the bench gateway program, no window) to the fake cloud on loopback, beside
# the same bytes PUT straight to the fake cloud with curl. Target: at least 200 MB/s end to end.
# Knobs: BUILD (build), BENCH_UPLOAD_BYTES (536870912), BENCH_UPLOAD_SOURCE (page; shell reads the
# file through the gateway, as files picked in the desktop shell are read).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD:-build}
command -v curl >/dev/null || { echo "upload bench: curl is missing (run scripts/setup)" >&2; exit 1; }
bench/build-programs harbex-gateway-bench
node bench/upload/e2e.mjs "$build/bench/harbex-gateway-bench"
