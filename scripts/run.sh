#!/usr/bin/env bash
# Builds the program and starts it under Wine.
# With a DISPLAY the window shows there. Without one, the program runs on a
# virtual display: a screenshot is saved (build/tamvoril.png, or --screenshot
# FILE), the program is closed with Esc and its exit code reported.
set -euo pipefail
source "$(dirname "$0")/common.sh"

screenshot="$BUILD/tamvoril.png"
while [ $# -gt 0 ]; do
  case "$1" in
    --screenshot) screenshot="$2"; shift 2 ;;
    *) echo "usage: scripts/run.sh [--screenshot FILE]" >&2; exit 2 ;;
  esac
done

tamvoril_build

if [ -n "${DISPLAY:-}" ]; then
  exec "$ROOT/scripts/wine-run.sh" "$BUILD" "$BUILD/bin/Tamvoril.exe"
fi

tamvoril_display
trap tamvoril_cleanup EXIT
"$ROOT/scripts/wine-run.sh" "$BUILD" "$BUILD/bin/Tamvoril.exe" &
program=$!

# Wait for the virtual desktop, give the program a moment to start and paint,
# then take the picture.
for _ in $(seq 150); do
  xdotool search --name 'Wine desktop' >/dev/null 2>&1 && break
  sleep 0.2
done
sleep 3
import -window root "$screenshot"
echo "screenshot: $screenshot"

# Esc goes to the focused window of the virtual desktop: the program's.
xdotool key Escape
for _ in $(seq 50); do
  kill -0 "$program" 2>/dev/null || break
  sleep 0.2
done
if kill -0 "$program" 2>/dev/null; then
  echo "the program did not end after Esc" >&2
  kill "$program" 2>/dev/null || true
  exit 1
fi
set +e
wait "$program"
code=$?
set -e
echo "exit code: $code"
exit "$code"
