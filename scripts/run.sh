#!/usr/bin/env bash
# Builds the program and starts it under Wine.
# With a DISPLAY that answers, the window shows there. Otherwise the program
# runs on a virtual display: once its main window is painted a screenshot is
# saved (build/tamvoril.png, or --screenshot FILE), the program is closed with
# Esc and its exit code reported. --dpi N runs it at a display scale of N DPI
# (144 is 150 %), --codepage N on a Windows whose ANSI code page is N (936,
# 1252 or 932), --win64 on 64-bit Windows: each in a Wine prefix of its own.
set -euo pipefail
source "$(dirname "$0")/common.sh"

screenshot="$BUILD/tamvoril.png"
options=()
while [ $# -gt 0 ]; do
  case "$1" in
    --screenshot) screenshot="$2"; shift 2 ;;
    --dpi | --codepage) options+=("$1" "${2:-}"); shift 2 ;;
    --win64) options+=("$1"); shift ;;
    *) echo "usage: scripts/run.sh [--screenshot FILE] [--dpi N] [--codepage N] [--win64]" >&2; exit 2 ;;
  esac
done
tamvoril_read_prefix_options "${options[@]}" || exit 2
wine_run=("$ROOT/scripts/wine-run.sh" "${options[@]}")

tamvoril_build

if tamvoril_display_answers; then
  exec "${wine_run[@]}" "$BUILD" "$BUILD/bin/Tamvoril.exe"
fi

trap tamvoril_cleanup EXIT
tamvoril_display
"${wine_run[@]}" "$BUILD" "$BUILD/bin/Tamvoril.exe" &
program=$!

if ! "${wine_run[@]}" "$BUILD" "$BUILD/bin/waitpaint.exe" WTWindow 60000; then
  echo "$SCRIPT: the main window was not painted; no screenshot" >&2
  exit 1
fi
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
