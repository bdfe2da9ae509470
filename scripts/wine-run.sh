#!/usr/bin/env bash
# Runs a Windows program in a Wine prefix of the build tree's own: by default
# 32-bit, ANSI code page 936 and 96 DPI, with one virtual desktop shared by
# every process started in it. The options choose another kind of Windows,
# each in a prefix of its own (build/wineprefix-dpi144, -cp1252, -win64, ...):
#   --dpi N        a display scale of N DPI
#   --codepage N   the ANSI code page N: 936, 1252 or 932
#   --win64        64-bit Windows, where the program runs as a 32-bit process
# Usage: wine-run.sh [OPTIONS] BUILD_DIR PROGRAM [ARGS...]
set -u
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
tamvoril_read_prefix_options "$@" || exit 125
shift "$PREFIX_SHIFT"
BUILD="$(cd "$1" && pwd)"
shift

export WINEPREFIX="$(tamvoril_prefix)"
export WINEARCH="${TAMVORIL_WIN64:+win64}"
export WINEARCH="${WINEARCH:-win32}"
export WINEDEBUG=-all
export LC_ALL="$(tamvoril_locale)"
export LANG="$LC_ALL"
# No Mono or Gecko install prompts: the program needs neither.
export WINEDLLOVERRIDES="mscoree,mshtml="
if [ -z "${DISPLAY:-}" ]; then
  echo "wine-run: DISPLAY is not set (scripts/test.sh and scripts/run.sh start Xvfb)" >&2
  exit 125
fi
name="$(basename "$WINEPREFIX")"

# One step of making the prefix, named when it fails.
step() {
  "$@"
  local code=$?
  [ "$code" = 0 ] || echo "wine-run: '$*' failed with exit code $code" >&2
  return "$code"
}

prepare_prefix() {
  step wineboot -i &&
    # The virtual desktop must be in the registry before the first program
    # starts, so that every process of the prefix shares it.
    step wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f &&
    step wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 1024x768 /f &&
    # A crashing test must fail, not wait for someone to close a dialog.
    step wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f &&
    # Wine reads the scale when its server starts: before the first program.
    { [ -z "$TAMVORIL_DPI" ] ||
      step wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$TAMVORIL_DPI" /f; } &&
    step wineserver -w
}

# Only a prefix whose making succeeded is marked ready; anything else is made
# again from nothing by the next run.
(
  flock 9
  if [ ! -f "$WINEPREFIX/.tamvoril-ready" ]; then
    rm -rf "$WINEPREFIX"
    log="$BUILD/$name.log"
    if ! prepare_prefix >"$log" 2>&1; then
      echo "wine-run: the Wine prefix $WINEPREFIX could not be made; the end of $log:" >&2
      tail -n 10 "$log" | sed 's/^/  /' >&2
      exit 125
    fi
    touch "$WINEPREFIX/.tamvoril-ready"
  fi
) 9>"$BUILD/.$name.lock" || exit $?

exec wine "$@"
