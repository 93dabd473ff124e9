#!/usr/bin/env bash
# The main job: installs what is missing, builds both trees, then appends a
# package to the stub and shows that the stub accepts it.
set -euo pipefail
source "$(dirname "$0")/common.sh"

"$ZT_ROOT/scripts/setup.sh"
"$ZT_ROOT/scripts/build.sh"
zt_ensure_display
zt_start_wine
ctest --test-dir "$ZT_BUILD/win32" -R 'Stub\.' --output-on-failure -V | grep -E 'RUN|OK|FAILED|tests passed'
zt_stop_wine
