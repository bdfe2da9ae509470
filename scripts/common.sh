# Shared by run.sh and test.sh: setup, build, and a display that answers.
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${TAMVORIL_BUILD:-$ROOT/build}"
SCRIPT="$(basename "$0")"

tamvoril_build() {
  bash "$ROOT/scripts/setup.sh"
  if [ ! -f "$BUILD/build.ninja" ]; then
    cmake -S "$ROOT" -B "$BUILD" -G Ninja \
      -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/toolchain-i686-mingw.cmake" >/dev/null
  fi
  cmake --build "$BUILD"
  # The same source gives the same bytes: this sum names what was built.
  echo "$SCRIPT: Tamvoril.exe SHA-256 $(sha256sum <"$BUILD/bin/Tamvoril.exe" | cut -d' ' -f1)"
}

# True when an X server answers on DISPLAY.
tamvoril_display_answers() {
  [ -n "${DISPLAY:-}" ] && timeout 10 xdpyinfo >/dev/null 2>&1
}

XVFB_PID=""
# Leaves DISPLAY naming a display that answers: the caller's, or else an Xvfb
# of our own. Exits with a message when Xvfb does not come up.
tamvoril_display() {
  if [ -n "${DISPLAY:-}" ]; then
    if tamvoril_display_answers; then
      return
    fi
    echo "$SCRIPT: no X server answers on DISPLAY=$DISPLAY; starting Xvfb instead" >&2
  fi
  tamvoril_start_xvfb
}

# Xvfb picks a display number that no server holds (so runs started together
# never share one) and writes it to descriptor 3 once it accepts connections.
tamvoril_start_xvfb() {
  local dir n=""
  dir="$(mktemp -d)"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$dir/display" >"$dir/log" 2>&1 &
  XVFB_PID=$!
  for _ in $(seq 300); do
    # A whole line: the number is complete.
    # Quiet until Xvfb has opened the file: the redirection's error goes first.
    if read -r n 2>/dev/null <"$dir/display" && [[ "$n" =~ ^[0-9]+$ ]]; then
      break
    fi
    n=""
    kill -0 "$XVFB_PID" 2>/dev/null || break
    sleep 0.1
  done
  if [ -z "$n" ]; then
    if kill -0 "$XVFB_PID" 2>/dev/null; then
      echo "$SCRIPT: Xvfb did not come up within 30 s" >&2
      kill "$XVFB_PID" 2>/dev/null || true
    else
      echo "$SCRIPT: Xvfb did not start:" >&2
    fi
    wait "$XVFB_PID" 2>/dev/null || true
    XVFB_PID=""
    tail -n 5 "$dir/log" | sed 's/^/  /' >&2
    rm -rf "$dir"
    exit 1
  fi
  rm -rf "$dir"
  export DISPLAY=":$n"
  if ! tamvoril_display_answers; then
    echo "$SCRIPT: Xvfb reported display :$n, but no X server answers there" >&2
    exit 1
  fi
}

# Ends everything running in the prefix the script's programs run in:
# build/wineprefix, or the one of a display scale (TAMVORIL_DPI, wine-run.sh --dpi).
tamvoril_end_prefix() {
  WINEPREFIX="$BUILD/wineprefix${TAMVORIL_DPI:+-dpi$TAMVORIL_DPI}" wineserver -k >/dev/null 2>&1 || true
}

# Ends the prefix's programs and the Xvfb the script started, if it did.
tamvoril_cleanup() {
  tamvoril_end_prefix
  if [ -n "$XVFB_PID" ]; then
    kill "$XVFB_PID" 2>/dev/null || true
    wait "$XVFB_PID" 2>/dev/null || true
  fi
}
