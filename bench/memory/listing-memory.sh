#!/usr/bin/env bash
# The sync drive's peak memory for one listing reply of 1 GiB: builds the driver, serves the
# reply from a local script and reads the peak resident size from /usr/bin/time.
#   bench/memory/listing-memory.sh BUILD_DIR
set -euo pipefail
build=${1:?build folder}
here=$(cd "$(dirname "$0")" && pwd)
cmake --build "$build" --target harbex-listing-memory >/dev/null
port=$((20000 + RANDOM % 20000))
python3 "$here/serve_listing.py" "$port" &
server=$!
trap 'kill $server 2>/dev/null || true; wait $server 2>/dev/null || true' EXIT
for _ in $(seq 1 100); do
  python3 -c "import socket; socket.create_connection(('127.0.0.1', $port)).close()" 2>/dev/null && break
  sleep 0.1
done
/usr/bin/time -v "$build/bench/harbex-listing-memory" "http://127.0.0.1:$port" 2>&1 |
  grep -E "^(entries|failed)|Maximum resident set size|Elapsed"
