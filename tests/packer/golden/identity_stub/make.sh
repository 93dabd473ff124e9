#!/usr/bin/env bash
# Makes ../identity_stub.exe: a few kilobytes with the real stub's layout
# (.rsrc holding icon groups 100 and 105 and a manifest, then .reloc), so
# that the installer the Linux ztpack builds from it can be checked in and
# both ztpacks held against it. Rerun only to change it on purpose.
set -euo pipefail
cd "$(dirname "$0")"
i686-w64-mingw32-windres stub.rc -O coff -o /tmp/identity_stub.res
i686-w64-mingw32-gcc -Os -nostdlib -mwindows -Wl,--dynamicbase -Wl,--no-insert-timestamp -s \
  -e _WinMainCRTStartup@0 -o ../identity_stub.exe stub.c /tmp/identity_stub.res
rm /tmp/identity_stub.res
