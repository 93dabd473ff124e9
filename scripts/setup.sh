#!/usr/bin/env bash
# Installs what building and testing need on a Debian 12 machine.
# Safe to run again: does nothing when everything is already there.
set -euo pipefail

packages=(
  cmake ninja-build g++ clang libclang-rt-14-dev
  g++-mingw-w64-i686-posix g++-mingw-w64-i686-win32 binutils-mingw-w64-i686 mingw-w64-i686-dev
  wine wine32:i386 wine64 xvfb xauth x11-apps imagemagick
  googletest libgtest-dev libbenchmark-dev zlib1g-dev libdeflate-dev libcli11-dev lzma-dev
  locales fonts-ipafont-gothic fonts-wine hyperfine python3 osslsigncode openssl icoutils
  dpkg-dev file  # the tools' Debian package: cpack reads their library dependencies with these
)

sudo=
[ "$(id -u)" -eq 0 ] || sudo=sudo

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  dpkg --print-foreign-architectures | grep -qx i386 || $sudo dpkg --add-architecture i386
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# Wine maps Japanese file names through the host locale, so it must really exist.
if ! locale -a 2>/dev/null | grep -qix 'ja_JP.utf8'; then
  $sudo localedef -i ja_JP -f UTF-8 ja_JP.UTF-8
fi
