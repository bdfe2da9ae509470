#!/usr/bin/env bash
# Builds everything and runs every test under Wine on a virtual display.
# Extra arguments go to ctest (for instance -R loader).
set -euo pipefail
source "$(dirname "$0")/common.sh"
tamvoril_build
tamvoril_display
trap tamvoril_cleanup EXIT
ctest --test-dir "$BUILD" --output-on-failure -j2 "$@"
