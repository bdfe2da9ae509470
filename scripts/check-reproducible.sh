#!/usr/bin/env bash
# Checks that the shipped files come out byte for byte the same from the same
# source: builds Tamvoril.exe and the skin library it carries from two copies
# of this tree, in two folders of different names and name lengths, one after
# the other, under two locales, and compares the bytes.
# In a git checkout the copies hold the tracked and the untracked, not ignored
# files; in a tree without git, everything outside the build folders.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
SHIPPED=(bin/Tamvoril.exe bin/velmor.dll)

# The build must not lean on a date given from outside.
unset SOURCE_DATE_EPOCH

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# copy_tree DEST: this source tree without its build folders.
copy_tree() {
  mkdir -p "$1"
  if git -C "$ROOT" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    (
      cd "$ROOT"
      git ls-files -z --cached --others --exclude-standard |
        while IFS= read -r -d '' f; do
          # A tracked file deleted in the working tree is not there to copy.
          [ -e "$f" ] && printf '%s\0' "$f"
        done | tar --null -T - -cf -
    ) | tar -xf - -C "$1"
  else
    tar -C "$ROOT" --exclude='./build*' --exclude=./.git -cf - . | tar -xf - -C "$1"
  fi
}

# build SOURCE LOCALE: configures and builds the shipped targets as
# scripts/common.sh does, in SOURCE/build.
build() {
  local source="$1" locale="$2" log="$1.log"
  copy_tree "$source"
  if ! LC_ALL="$locale" cmake -S "$source" -B "$source/build" -G Ninja \
      -DCMAKE_TOOLCHAIN_FILE="$source/cmake/toolchain-i686-mingw.cmake" >"$log" 2>&1 ||
    ! LC_ALL="$locale" cmake --build "$source/build" --target Tamvoril velmor >>"$log" 2>&1; then
    echo "check-reproducible: the build in $source failed; the end of its log:" >&2
    tail -n 20 "$log" | sed 's/^/  /' >&2
    exit 1
  fi
}

first="$work/one/tamvoril"
second="$work/a-second-folder-with-a-longer-name/src"
build "$first" C.UTF-8
# A time stamp has whole seconds: the second build must be at least one later.
sleep 1
build "$second" zh_CN.UTF-8

status=0
for f in "${SHIPPED[@]}"; do
  a="$first/build/$f"
  b="$second/build/$f"
  sha256sum "$a" "$b" | sed "s|$work/||"
  if ! cmp -s "$a" "$b"; then
    echo "check-reproducible: $(basename "$f") differs: $(stat -c %s "$a") and $(stat -c %s "$b") bytes long," \
      "$(cmp -l "$a" "$b" 2>/dev/null | wc -l) bytes differ (offset from 1, then the two bytes in octal):" >&2
    cmp -l "$a" "$b" 2>/dev/null | head -n 10 | sed 's/^/  /' >&2 || true
    status=1
  fi
done
if [ "$status" = 0 ]; then
  echo "check-reproducible: ${SHIPPED[*]} byte for byte the same from both folders"
fi
exit "$status"
