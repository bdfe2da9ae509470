#!/usr/bin/env bash
# Runs a Windows program on another kind of Windows (wine-run.sh's options:
# --dpi N, --codepage N, --win64) in that kind's Wine prefix and on an Xvfb of
# its own, so that the prefix's virtual desktop never covers, or is covered
# by, another prefix's on a shared display. Afterwards everything the prefix
# ran is ended, and the Xvfb too. Exits with the program's exit code. ctest
# runs it on the host.
# Usage: prefix-run.sh [OPTIONS] BUILD_DIR PROGRAM [ARGS...]
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
tamvoril_read_prefix_options "$@" || exit 125
options=("${@:1:$PREFIX_SHIFT}")
shift "$PREFIX_SHIFT"
if [ $# -lt 2 ]; then
  echo "usage: scripts/prefix-run.sh [--dpi N] [--codepage N] [--win64] BUILD_DIR PROGRAM [ARGS...]" >&2
  exit 125
fi
BUILD="$(cd "$1" && pwd)"
shift
trap tamvoril_cleanup EXIT

tamvoril_start_xvfb
# A server left from an earlier run would still talk to that run's display.
tamvoril_end_prefix
"$ROOT/scripts/wine-run.sh" "${options[@]}" "$BUILD" "$@"
code=$?
# What the tests' scratch folders leave behind in this prefix, as
# scratch_leftover_test tells it for the usual one.
shopt -s nullglob
left=("$(tamvoril_prefix)"/drive_c/users/*/Temp/tamvoril-*)
if [ ${#left[@]} -gt 0 ]; then
  echo "$SCRIPT: scratch folders left behind:" "${left[@]}" >&2
  [ "$code" != 0 ] || code=1
fi
exit "$code"
