#!/usr/bin/env bash
# Uploads from the desktop window: a 512 MiB file picked in the shell's own chooser, hashed and
# sent by the system web view through the gateway to the fake cloud (bench/upload/desktop.mjs).
# Needs the shell and the web client built (make build). Knob: BENCH_UPLOAD_BYTES (536870912).
set -euo pipefail
cd "$(dirname "$0")/.."
dbus-run-session -- scripts/with-desktop node bench/upload/desktop.mjs 2>&1 | grep -vE '^(dbus-daemon|SpiRegistry|Cannot get window manager|\(_NET_SUPPORTING)'
