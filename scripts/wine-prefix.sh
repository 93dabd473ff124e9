#!/usr/bin/env bash
# Makes the Wine prefix that WINEPREFIX names, once: of the width WINEARCH
# names (win32 unless told win64), with the dialog font mapped to a Japanese
# font from Debian and real user folders.
set -euo pipefail
: "${WINEPREFIX:?}"
export WINEARCH=${WINEARCH:-win32} WINEDEBUG=-all LC_ALL=ja_JP.UTF-8
[ -f "$WINEPREFIX/.zt-ready" ] && exit 0

wineboot -i </dev/null >/dev/null 2>&1
# The dialogs ask for this face by name; IPAPGothic is its Debian stand-in.
wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v 'ＭＳ Ｐゴシック' /d IPAPGothic /f </dev/null >/dev/null 2>&1
# No window manager runs on the test display: a managed window that is
# hidden keeps Wine waiting 2 s for one to acknowledge it. Unmanaged windows
# also get their caption drawn by Wine.
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f </dev/null >/dev/null 2>&1
# The installer carries no manifest, so Windows draws its controls without
# visual styles (the progress bars in the colours it sets); Wine's default
# theme would draw them anyway.
wine reg add 'HKCU\Software\Microsoft\Windows\CurrentVersion\ThemeManager' /v ThemeActive /d 0 /f </dev/null >/dev/null 2>&1
# The user folders are links to $HOME by default: tests must not write there.
for link in "$WINEPREFIX"/drive_c/users/*/{Desktop,Documents,Downloads,Music,Pictures,Videos,Templates}; do
  if [ -L "$link" ]; then rm -f "$link" && mkdir -p "$link"; fi
done
wineserver -w
touch "$WINEPREFIX/.zt-ready"
