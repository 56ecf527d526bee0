#!/usr/bin/env bash
# The window over a working day, shortened: the real shell window and, beside it for the same
# flow, the web client in headless Chromium, both against the fake cloud service pushing two
# realtime events a second while a scripted user browses and previews. Prints the slope of the
# shell's, the web process's and the network process's anonymous memory and PSS after the
# warm-up, and the page's JS heap slope in Chromium.
# Knobs: SOAK_MINUTES (20), SOAK_WARMUP (5), SOAK_NETNS (the name of a network namespace to run
# the window in, made with its loopback up when missing (needs root), when other windows may hold
# the gateway's port; Chromium runs outside it, since it reports itself offline inside one),
# SOAK_SNAPSHOTS (a folder to keep the two heap snapshots in).
# Goals after the warm-up: web process anonymous memory ≤ +0.3 MiB/min, JS heap ≤ +0.1 MiB/min.
set -euo pipefail
cd "$(dirname "$0")/.."
minutes=${SOAK_MINUTES:-20}
warmup=${SOAK_WARMUP:-5}

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
wrap=()
if [ -n "${SOAK_NETNS:-}" ]; then
  if ! ip netns list | grep -qx "$SOAK_NETNS\( .*\)\?"; then
    ip netns add "$SOAK_NETNS"
    ip netns exec "$SOAK_NETNS" ip link set lo up
  fi
  wrap=(ip netns exec "$SOAK_NETNS")
fi
"${wrap[@]}" dbus-run-session -- scripts/with-desktop \
  node bench/soak-window.mjs --minutes "$minutes" --warmup "$warmup" >"$out/window.log" 2>&1 &
window=$!
page_args=(--minutes "$minutes" --warmup "$warmup")
[ -n "${SOAK_SNAPSHOTS:-}" ] && page_args+=(--snapshots "$SOAK_SNAPSHOTS")
node bench/soak-page.mjs "${page_args[@]}" >"$out/page.log" 2>&1 &
page=$!
status=0
wait "$window" || status=1
wait "$page" || status=1

echo "--- the real window (samples every 30 s, MiB)"
cat "$out/window.log"
echo
echo "--- the same flow in headless Chromium"
cat "$out/page.log"
echo
echo "soak: ${minutes} min, slopes after a ${warmup}-minute warm-up, load average $(cut -d' ' -f1-3 /proc/loadavg)"
web=$(sed -n 's/^web-anon-slope-mib-per-min=\([^ ]*\).*/\1/p' "$out/window.log")
heap=$(sed -n 's/^js-heap-slope-mib-per-min=//p' "$out/page.log")
verdict() { if [ -n "$1" ] && [ "$1" != n/a ] && awk "BEGIN { exit !($1 $2) }"; then echo met; else echo missed; fi; }
echo "target: web process anonymous memory ≤ +0.3 MiB/min: ${web:-none}, $(verdict "$web" '<= 0.3')"
echo "target: JS heap ≤ +0.1 MiB/min: ${heap:-none}, $(verdict "$heap" '<= 0.1')"
exit "$status"
