#!/usr/bin/env bash
# Runs a Windows program at a display scale: in the Wine prefix of that scale
# (wine-run.sh --dpi) and on an Xvfb of its own, so that the prefix's virtual
# desktop never covers, or is covered by, another prefix's on a shared
# display. Afterwards everything the prefix ran is ended, and the Xvfb too.
# Exits with the program's exit code. ctest runs it on the host.
# Usage: dpi-run.sh DPI BUILD_DIR PROGRAM [ARGS...]
set -uo pipefail
if [ $# -lt 3 ]; then
  echo "usage: scripts/dpi-run.sh DPI BUILD_DIR PROGRAM [ARGS...]" >&2
  exit 125
fi
dpi="$1"
build="$(cd "$2" && pwd)"
shift 2
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
BUILD="$build"
TAMVORIL_DPI="$dpi"
trap tamvoril_cleanup EXIT

tamvoril_start_xvfb
# A server left from an earlier run would still talk to that run's display.
tamvoril_end_prefix
"$ROOT/scripts/wine-run.sh" --dpi "$dpi" "$BUILD" "$@"
