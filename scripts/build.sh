#!/usr/bin/env bash
# Configures and builds both trees: win32 (the stub, Windows tests) and
# native (portable code, tools, Linux tests, fuzzer, benchmarks).
set -euo pipefail
source "$(dirname "$0")/common.sh"

cmake -S "$ZT_ROOT" -B "$ZT_BUILD/win32" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$ZT_ROOT/cmake/toolchain-mingw-i686.cmake"
cmake --build "$ZT_BUILD/win32"
# ztpack finds the stub beside itself: the native tree copies this one.
cmake -S "$ZT_ROOT" -B "$ZT_BUILD/native" -G Ninja -DZT_STUB="$ZT_BUILD/win32/ztsetup.exe"
cmake --build "$ZT_BUILD/native"
