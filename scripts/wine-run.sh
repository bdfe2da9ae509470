#!/usr/bin/env bash
# Runs a Windows program in the build tree's own Wine prefix: 32-bit, ANSI
# code page 936, and one virtual desktop shared by every process started in it.
# Usage: wine-run.sh [--dpi N] BUILD_DIR PROGRAM [ARGS...]
# With --dpi the prefix is one of its own whose display scale is N DPI
# (build/wineprefix-dpiN); the usual prefix keeps Wine's 96.
set -u
dpi=""
if [ "${1:-}" = "--dpi" ]; then
  dpi="${2:-}"
  if ! [[ "$dpi" =~ ^[0-9]+$ ]] || [ "$dpi" -lt 48 ] || [ "$dpi" -gt 480 ]; then
    echo "wine-run: --dpi wants a whole number from 48 to 480, not '$dpi'" >&2
    exit 125
  fi
  shift 2
fi
build="$(cd "$1" && pwd)"
shift

name="wineprefix${dpi:+-dpi$dpi}"
export WINEPREFIX="$build/$name"
export WINEARCH=win32
export WINEDEBUG=-all
export LC_ALL=zh_CN.UTF-8
export LANG=zh_CN.UTF-8
# No Mono or Gecko install prompts: the program needs neither.
export WINEDLLOVERRIDES="mscoree,mshtml="
if [ -z "${DISPLAY:-}" ]; then
  echo "wine-run: DISPLAY is not set (scripts/test.sh and scripts/run.sh start Xvfb)" >&2
  exit 125
fi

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
    { [ -z "$dpi" ] ||
      step wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f; } &&
    step wineserver -w
}

# Only a prefix whose making succeeded is marked ready; anything else is made
# again from nothing by the next run.
(
  flock 9
  if [ ! -f "$WINEPREFIX/.tamvoril-ready" ]; then
    rm -rf "$WINEPREFIX"
    log="$build/$name.log"
    if ! prepare_prefix >"$log" 2>&1; then
      echo "wine-run: the Wine prefix $WINEPREFIX could not be made; the end of $log:" >&2
      tail -n 10 "$log" | sed 's/^/  /' >&2
      exit 125
    fi
    touch "$WINEPREFIX/.tamvoril-ready"
  fi
) 9>"$build/.$name.lock" || exit $?

exec wine "$@"
