#!/usr/bin/env bash
# Makes the Wine prefix that WINEPREFIX names, once: 32-bit, with the dialog
# font mapped to a Japanese font from Debian and real user folders.
set -euo pipefail
: "${WINEPREFIX:?}"
export WINEARCH=win32 WINEDEBUG=-all LC_ALL=ja_JP.UTF-8
[ -f "$WINEPREFIX/.zt-ready" ] && exit 0

wineboot -i </dev/null >/dev/null 2>&1
# The dialogs ask for this face by name; IPAPGothic is its Debian stand-in.
wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v 'ＭＳ Ｐゴシック' /d IPAPGothic /f </dev/null >/dev/null 2>&1
# The user folders are links to $HOME by default: tests must not write there.
for link in "$WINEPREFIX"/drive_c/users/*/{Desktop,Documents,Downloads,Music,Pictures,Videos,Templates}; do
  if [ -L "$link" ]; then rm -f "$link" && mkdir -p "$link"; fi
done
wineserver -w
touch "$WINEPREFIX/.zt-ready"
