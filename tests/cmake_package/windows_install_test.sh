#!/usr/bin/env bash
# The Windows tree installed into a folder: ztpack.exe finds the stub
# installed beside it, says its version, and packs an installer that
# verifies; the CMake package names the two programs.
# windows_install_test.sh WINDOWS_TREE EXAMPLE_DIR
set -euo pipefail
tree=$1 example=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$tree" --prefix "$work/prefix" >/dev/null
ztpack_exe() { "$tree/wine-run.sh" "$work/prefix/bin/ztpack.exe" "$@" </dev/null; }
ztpack_exe --version | tr -d '\r' | grep -qx "ztpack [0-9.]*" || fail "ztpack.exe --version"
ztpack_exe build "Z:$example/app" --config "Z:$example/ZTInstaller.cfg" -o "Z:$work/setup.exe" -q ||
  fail "ztpack.exe build without --stub"
ztpack_exe verify -q "Z:$work/setup.exe" || fail "ztpack.exe verify"
grep -q '/bin/ztpack.exe"' "$work/prefix/lib/cmake/ztsetup/ztsetupConfig.cmake" &&
  grep -q '/bin/ztsetup.exe"' "$work/prefix/lib/cmake/ztsetup/ztsetupConfig.cmake" ||
  fail "the CMake package does not name ztpack.exe and ztsetup.exe in bin"
