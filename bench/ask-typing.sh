#!/usr/bin/env bash
# The assistant's typing effect over a 20,000-character answer: the cost of every 16 ms tick.
set -euo pipefail
cd "$(dirname "$0")/.."
[ -f apps/web/dist/index.html ] || npm run build
node bench/ask-typing.mjs
