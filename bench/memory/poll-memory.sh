#!/usr/bin/env bash
# The shell's memory after 50 notification polls whose replies pass the bound on held replies
# (32 MiB each, without a declared length, then with one): builds the driver, serves the reply
# from a local script and prints the resident size before and after.
#   bench/memory/poll-memory.sh BUILD_DIR [POLLS]
set -euo pipefail
build=${1:?build folder}
polls=${2:-50}
here=$(cd "$(dirname "$0")" && pwd)
cmake --build "$build" --target harbex-poll-memory >/dev/null
for declared in no yes; do
  port=$((20000 + RANDOM % 20000))
  python3 "$here/serve_listing.py" "$port" $((32 << 20)) "$declared" &
  server=$!
  for _ in $(seq 1 100); do
    python3 -c "import socket; socket.create_connection(('127.0.0.1', $port)).close()" 2>/dev/null && break
    sleep 0.1
  done
  echo "declared length: $declared"
  "$build/bench/harbex-poll-memory" "http://127.0.0.1:$port" "$polls"
  kill $server 2>/dev/null || true
  wait $server 2>/dev/null || true
done
