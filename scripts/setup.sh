#!/usr/bin/env bash
# Installs everything the build and the tests need on a fresh Debian machine.
# Idempotent: when every tool is already present it only checks and returns.
set -euo pipefail

packages=(
  wine wine32:i386 wine64 g++-mingw-w64-i686-posix cmake ninja-build xvfb xdotool
  imagemagick fonts-wqy-microhei fonts-wine locales doctest-dev python3
  x11-utils clang-format
  # A second compiler that reads every source: scripts/check-clang.py.
  clang
)

need_install=0
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    need_install=1
    break
  fi
done

if [ "$need_install" = 1 ]; then
  if [ "$(id -u)" != 0 ]; then
    echo "setup: missing packages and not root; run scripts/setup.sh as root" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    dpkg --add-architecture i386
  fi
  apt-get update -q
  apt-get install -y -q --no-install-recommends "${packages[@]}"
fi

# Wine's ANSI code page follows the locale: zh_CN.UTF-8 gives code page 936,
# the tests' own; ja_JP.UTF-8 gives 932 (and C.UTF-8, always there, 1252).
for wanted in zh_CN ja_JP; do
  if ! locale -a 2>/dev/null | grep -qi "^$wanted\.utf-\?8\$"; then
    if [ "$(id -u)" != 0 ]; then
      echo "setup: locale $wanted.UTF-8 missing and not root" >&2
      exit 1
    fi
    sed -i "s/^# *\($wanted.UTF-8 UTF-8\)/\1/" /etc/locale.gen
    grep -q "^$wanted.UTF-8 UTF-8" /etc/locale.gen || echo "$wanted.UTF-8 UTF-8" >>/etc/locale.gen
    generate=1
  fi
done
if [ "${generate:-0}" = 1 ]; then
  locale-gen >/dev/null
fi
