#!/usr/bin/env bash
# The shell's start-up time and memory beside a minimal WebKitGTK window (bench/startup/
# minimal_webview.cpp) on the same Xvfb display, with the Secret Service the shell needs; both
# windows show the same web client build and talk to the fake cloud. Each start is timed by
# bench/startup/startup.mjs, which prints medians. Knobs: BENCH_RUNS (10), BENCH_SETTLE_MS
# (2000), BUILD (build), HARBEX_SHELL_BIN, HARBEX_WEB_DIST (the build the shell embeds).
#
# hyperfine is not used: it times whole commands, and the shell never exits by itself, so its
# figure would include stopping the shell and WebKit's processes.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${BUILD:-build}
shell_bin=${HARBEX_SHELL_BIN:-$build/harbex-desktop}
if [ ! -x "$shell_bin" ]; then
  echo "startup bench: $shell_bin is missing (run make build)" >&2
  exit 1
fi
bench/build-programs harbex-webview-bench harbex-paint-watch

# The shell binds 127.0.0.1:17321 and nothing else may hold it meanwhile.
if curl -s -o /dev/null --max-time 1 http://127.0.0.1:17321/; then
  echo "startup bench: 127.0.0.1:17321 is taken (is a shell running?)" >&2
  exit 1
fi
# The session bus and the accessibility registry announce themselves; only the table is kept.
dbus-run-session -- scripts/with-desktop \
  node bench/startup/startup.mjs "$shell_bin" "$build/bench/harbex-webview-bench" "$build/bench/harbex-paint-watch" 2>&1 |
  grep -v -e '^dbus-daemon' -e 'SpiRegistry'
