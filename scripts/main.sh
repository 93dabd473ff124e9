#!/usr/bin/env bash
# The main job: installs what is missing, builds both trees, packs the
# bundled example into an installer with ztpack, checks it, signs a copy as
# a vendor would (with a throwaway certificate), checks that too, and
# installs the signed one under Wine as a person would, leaving pictures of
# its windows, of the product in the list of programs and of the
# installer's icon in build/screenshots.
set -euo pipefail
source "$(dirname "$0")/common.sh"

"$ZT_ROOT/scripts/setup.sh"
"$ZT_ROOT/scripts/build.sh"

setup="$ZT_BUILD/sample-setup.exe"
"$ZT_BUILD/native/ztpack" build "$ZT_ROOT/examples/sample" --attributes "$ZT_ROOT/examples/attributes.txt" \
  --icon "$ZT_ROOT/examples/sample/sample.ico" --strict -o "$setup"
"$ZT_BUILD/native/ztpack" verify "$setup"
"$ZT_BUILD/native/ztpack" list "$setup"

signed="$ZT_BUILD/sample-setup-signed.exe"
certificates="$ZT_BUILD/throwaway-certificate"
"$ZT_ROOT/tools/ztpack/sign_throwaway.sh" "$setup" "$signed" "$certificates"
osslsigncode verify -CAfile "$certificates/cert.pem" "$signed"
"$ZT_BUILD/native/ztpack" verify "$signed"

zt_ensure_display
zt_start_wine
pictures="$ZT_BUILD/screenshots"
rm -rf "$pictures" && mkdir -p "$pictures"
status=0
"$ZT_BUILD/win32/wine-run.sh" "$ZT_BUILD/win32/install_demo.exe" "$signed" "Z:$pictures" || status=$?
zt_stop_wine
for picture in "$pictures"/*.bmp; do
  [ -e "$picture" ] && convert "$picture" "${picture%.bmp}.png" && rm "$picture"
done
ls "$pictures"
exit $status
