#!/usr/bin/env bash
# The organisation picker's filter over 5,000 members in 500 nested departments, in Node.
set -euo pipefail
cd "$(dirname "$0")/.."
node bench/org/filter.mjs
