#!/usr/bin/env bash
# The main job: installs what is missing, builds both trees, packs the
# bundled example into an installer with ztpack, checks it, and runs it.
set -euo pipefail
source "$(dirname "$0")/common.sh"

"$ZT_ROOT/scripts/setup.sh"
"$ZT_ROOT/scripts/build.sh"

setup="$ZT_BUILD/sample-setup.exe"
"$ZT_BUILD/native/ztpack" build "$ZT_ROOT/examples/sample" --attributes "$ZT_ROOT/examples/attributes.txt" \
  --strict -o "$setup"
"$ZT_BUILD/native/ztpack" verify "$setup"
"$ZT_BUILD/native/ztpack" list "$setup"

zt_ensure_display
zt_start_wine
status=0
"$ZT_BUILD/win32/wine-run.sh" "$setup" || status=$?
zt_stop_wine
echo "installer exit code: $status (0: the package opened and verified)"
exit $status
