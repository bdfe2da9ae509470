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

# The kind of Windows a program runs on, each kind in a Wine prefix of its
# own: a display scale in DPI (TAMVORIL_DPI; Wine's 96 when empty), an ANSI
# code page (TAMVORIL_CODEPAGE: 936 when empty, 1252 or 932) and 64-bit
# Windows (TAMVORIL_WIN64=1; 32-bit when empty).
TAMVORIL_DPI="${TAMVORIL_DPI:-}"
TAMVORIL_CODEPAGE="${TAMVORIL_CODEPAGE:-}"
TAMVORIL_WIN64="${TAMVORIL_WIN64:-}"

# Takes --dpi N, --codepage N and --win64 from the front of the arguments;
# PREFIX_SHIFT tells how many arguments they were. Fails, saying why, on a
# value it does not know.
tamvoril_read_prefix_options() {
  PREFIX_SHIFT=0
  while [ $# -gt 0 ]; do
    case "$1" in
      --dpi) TAMVORIL_DPI="${2:-}"; shift 2 || return 1; PREFIX_SHIFT=$((PREFIX_SHIFT + 2)) ;;
      --codepage) TAMVORIL_CODEPAGE="${2:-}"; shift 2 || return 1; PREFIX_SHIFT=$((PREFIX_SHIFT + 2)) ;;
      --win64) TAMVORIL_WIN64=1; shift; PREFIX_SHIFT=$((PREFIX_SHIFT + 1)) ;;
      *) break ;;
    esac
  done
  if [ -n "$TAMVORIL_DPI" ] &&
    { ! [[ "$TAMVORIL_DPI" =~ ^[0-9]+$ ]] || [ "$TAMVORIL_DPI" -lt 48 ] || [ "$TAMVORIL_DPI" -gt 480 ]; }; then
    echo "$SCRIPT: --dpi wants a whole number from 48 to 480, not '$TAMVORIL_DPI'" >&2
    return 1
  fi
  case "$TAMVORIL_CODEPAGE" in
    936) TAMVORIL_CODEPAGE="" ;;
    "" | 1252 | 932) ;;
    *) echo "$SCRIPT: --codepage wants 936, 1252 or 932, not '$TAMVORIL_CODEPAGE'" >&2; return 1 ;;
  esac
}

# The prefix of the kind of Windows chosen above.
tamvoril_prefix() {
  echo "$BUILD/wineprefix${TAMVORIL_DPI:+-dpi$TAMVORIL_DPI}${TAMVORIL_CODEPAGE:+-cp$TAMVORIL_CODEPAGE}${TAMVORIL_WIN64:+-win64}"
}

# Wine's ANSI code page follows the locale.
tamvoril_locale() {
  case "$TAMVORIL_CODEPAGE" in
    1252) echo C.UTF-8 ;;
    932) echo ja_JP.UTF-8 ;;
    *) echo zh_CN.UTF-8 ;;
  esac
}

# Ends everything running in the prefix the script's programs run in.
tamvoril_end_prefix() {
  WINEPREFIX="$(tamvoril_prefix)" wineserver -k >/dev/null 2>&1 || true
}

# Ends the prefix's programs and the Xvfb the script started, if it did.
tamvoril_cleanup() {
  tamvoril_end_prefix
  if [ -n "$XVFB_PID" ]; then
    kill "$XVFB_PID" 2>/dev/null || true
    wait "$XVFB_PID" 2>/dev/null || true
  fi
}
