#!/usr/bin/env bash
# Builds everything and runs every test under Wine on a display that answers:
# DISPLAY's, or an Xvfb of its own when DISPLAY is unset or dead.
# Extra arguments go to ctest (for instance -R loader).
set -euo pipefail
source "$(dirname "$0")/common.sh"
tamvoril_build
trap tamvoril_cleanup EXIT
tamvoril_display
ctest --test-dir "$BUILD" --output-on-failure -j2 "$@"
