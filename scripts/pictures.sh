#!/usr/bin/env bash
# Makes the README's pictures anew (docs/*.png) as a compositing Windows
# desktop shows the program, where Wine on Xvfb shows layered windows without
# blending: the running program's window blended at its opacity over the
# desktop, and its shadow as the program's own painter draws it
# (tools/pictures). Light, dark, 144 DPI and high contrast, each at its real
# size, and the caption's and shadow's corner twice as large.
set -euo pipefail
source "$(dirname "$0")/common.sh"
tamvoril_build
trap tamvoril_cleanup EXIT
# An Xvfb of our own, whatever DISPLAY says: the pictures must not depend on
# what else is on a display.
tamvoril_start_xvfb

# The picture's path as the Windows tool names it: through drive Z:.
windows_path() { echo "Z:$(realpath -m "$1" | tr / '\\')"; }

# picture FILE [wine-run.sh options] [-- pictures options]
picture() {
  local out="$1"
  shift
  local prefix=() tool=()
  while [ $# -gt 0 ] && [ "$1" != "--" ]; do prefix+=("$1"); shift; done
  [ $# -gt 0 ] && shift
  tool=("$@")
  TAMVORIL_DPI="" TAMVORIL_CODEPAGE="" TAMVORIL_WIN64=""
  tamvoril_read_prefix_options "${prefix[@]}"
  # One prefix's desktop on the display at a time.
  tamvoril_end_prefix
  "$ROOT/scripts/wine-run.sh" "${prefix[@]}" "$BUILD" "$BUILD/bin/pictures.exe" \
    --out "$(windows_path "$ROOT/docs/$out")" "${tool[@]}"
  tamvoril_end_prefix
  echo "$SCRIPT: docs/$out"
}

# Dark apps in the usual prefix for as long as it takes; missing is light.
dark_apps() {
  local key='HKCU\Software\Microsoft\Windows\CurrentVersion\Themes\Personalize'
  if [ "$1" = on ]; then
    "$ROOT/scripts/wine-run.sh" "$BUILD" reg add "$key" /v AppsUseLightTheme /t REG_DWORD /d 0 /f >/dev/null
  else
    "$ROOT/scripts/wine-run.sh" "$BUILD" reg delete "$key" /v AppsUseLightTheme /f >/dev/null 2>&1 || true
  fi
  WINEPREFIX="$BUILD/wineprefix" wineserver -w
}

dark_apps off
picture screenshot.png
picture screenshot-corner.png -- --corner
picture screenshot-high-contrast.png -- --high-contrast
picture screenshot-144dpi.png --dpi 144
dark_apps on
picture screenshot-dark.png
dark_apps off
