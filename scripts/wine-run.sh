#!/usr/bin/env bash
# Runs a Windows program in the build tree's own Wine prefix: 32-bit, ANSI
# code page 936, and one virtual desktop shared by every process started in it.
# Usage: wine-run.sh BUILD_DIR PROGRAM [ARGS...]
set -u
build="$(cd "$1" && pwd)"
shift

export WINEPREFIX="$build/wineprefix"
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

(
  flock 9
  if [ ! -f "$WINEPREFIX/.tamvoril-ready" ]; then
    rm -rf "$WINEPREFIX"
    wineboot -i >/dev/null 2>&1
    # The virtual desktop must be in the registry before the first program
    # starts, so that every process of the prefix shares it.
    wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >/dev/null 2>&1
    wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 1024x768 /f >/dev/null 2>&1
    # A crashing test must fail, not wait for someone to close a dialog.
    wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
    wineserver -w
    touch "$WINEPREFIX/.tamvoril-ready"
  fi
) 9>"$build/.wineprefix.lock"

exec wine "$@"
