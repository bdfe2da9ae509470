#!/usr/bin/env bash
# Checks that the C and C++ sources are laid out as the root .clang-format
# says. In a git checkout the tracked files are checked; in a tree without
# git, every such file outside the build folders.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$ROOT"

if ! command -v clang-format >/dev/null 2>&1; then
  echo "check-format: clang-format is missing; scripts/setup.sh installs it" >&2
  exit 1
fi

files=()
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  while IFS= read -r -d '' f; do
    # A tracked file deleted in the working tree is not there to check.
    [ -f "$f" ] && files+=("$f")
  done < <(git ls-files -z -- '*.c' '*.cpp' '*.h')
else
  while IFS= read -r -d '' f; do
    files+=("$f")
  done < <(find . \( -path './build*' -o -path './.git' \) -prune -o \
             -type f \( -name '*.c' -o -name '*.cpp' -o -name '*.h' \) -print0)
fi
if [ "${#files[@]}" = 0 ]; then
  echo "check-format: no C or C++ sources found under $ROOT" >&2
  exit 1
fi

if ! clang-format --dry-run -Werror "${files[@]}"; then
  echo "check-format: the files above differ from .clang-format's layout; run clang-format -i on them" >&2
  exit 1
fi
echo "check-format: ${#files[@]} files as .clang-format lays them out"
