#!/usr/bin/env bash
# The organisation picker over 5,000 members in 500 nested departments: the filter alone in Node,
# then keystroke to painted tree in headless Chromium (needs the web build and a private network
# namespace is advised, as for every suite that starts servers).
set -euo pipefail
cd "$(dirname "$0")/.."
node bench/org/filter.mjs
node bench/org-picker.mjs
