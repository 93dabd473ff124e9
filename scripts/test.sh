#!/usr/bin/env bash
# Installs what is missing, builds both trees and runs every test: the
# native ones, then the Windows ones under Wine (one at a time).
set -euo pipefail
source "$(dirname "$0")/common.sh"

"$ZT_ROOT/scripts/setup.sh"
"$ZT_ROOT/scripts/build.sh"

status=0
ctest --test-dir "$ZT_BUILD/native" --output-on-failure || status=1

zt_ensure_display
zt_start_wine
ctest --test-dir "$ZT_BUILD/win32" -j1 --output-on-failure || status=1
zt_stop_wine
exit $status
