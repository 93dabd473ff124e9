#!/usr/bin/env bash
# Benchmarks, each a ratio against a reference measured in the same run:
# CRC-32 against zlib and libdeflate (native), and opening a 1 GiB package
# against a bare read of the same file (under Wine).
#   scripts/bench.sh install [OPTIONS]  install speed against NSIS and xcopy
#                                        under Wine (bench/install_speed.sh)
set -euo pipefail
source "$(dirname "$0")/common.sh"

if [ "${1:-}" = install ]; then
  shift
  exec "$ZT_ROOT/bench/install_speed.sh" "$@"
fi

cmake --build "$ZT_BUILD/native" --target crc32_bench
"$ZT_BUILD/native/bench/crc32_bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
  2>/dev/null | grep -E 'median|^Benchmark|^---'
cmake --build "$ZT_BUILD/win32" --target open_package_bench
zt_start_wine
"$ZT_BUILD/win32/wine-run.sh" "$ZT_BUILD/win32/open_package_bench.exe"
zt_stop_wine
