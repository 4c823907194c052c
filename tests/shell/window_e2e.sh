#!/usr/bin/env bash
# The real Qt window under Xvfb: it opens, shows the page, and the page reaches the back end (its
# status strip turns green only after three command round trips). Run inside xvfb-run.
#   window_e2e.sh TARNWICK GRAB_SCREEN ARTIFACT_DIR
set -euo pipefail
bin=$1 grab=$2 out=$3
mkdir -p "$out"
data=$(mktemp -d)
export XDG_DATA_HOME="$data"
# Its own runtime folder, so it never meets another launcher running on this machine.
export XDG_RUNTIME_DIR="$data"
# Qt WebEngine refuses to run its sandbox as root; tests switch it off.
export QTWEBENGINE_DISABLE_SANDBOX=1
unset WAYLAND_DISPLAY
# The bridge check page: its status strip turns green after three command round trips.
export TARNWICK_START_VIEW=bridge-check
"$bin" --launch-profile W >"$out/window-stdout.txt" 2>"$out/window-stderr.txt" &
pid=$!
cleanup() { kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; rm -rf "$data"; }
trap cleanup EXIT
status=0
"$grab" 20 10 2e9e52 90 "$out/main-window.png" || status=$?
if ! kill -0 "$pid" 2>/dev/null; then
  echo "the launcher exited early"; cat "$out/window-stderr.txt"; exit 1
fi
# Nothing secret reaches the window's standard output.
if grep -q "key=" "$out/window-stdout.txt"; then echo "the invoke key was printed"; exit 1; fi
if [[ $status -ne 0 ]]; then echo "the page did not reach the back end"; cat "$out/window-stderr.txt"; fi
echo "screenshot: $out/main-window.png"
exit $status
