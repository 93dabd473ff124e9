#!/usr/bin/env bash
# The installed toolset as another project sees it: the example consumer,
# configured against a prefix that `cmake --install` filled, builds its
# installer with zt_add_installer (rebuilt exactly when an input changes)
# and with `cpack -G External`; both verify, and both install silently
# under Wine when the Windows tree's wrapper is given.
# consumer_test.sh NATIVE_TREE EXAMPLE_DIR STAGING_PROJECT [WINE_RUN]
set -euo pipefail
native=$1 example=$2 staging_project=$3 wine_run=${4:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
app_files=(readme.txt bin/hello.bat docs/license.txt)

cmake --install "$native" --prefix "$work/prefix" >/dev/null
ztpack=$work/prefix/bin/ztpack
cp -r "$example" "$work/src"
export SOURCE_DATE_EPOCH=1700000000
cmake -S "$work/src" -B "$work/build" -G Ninja -DCMAKE_PREFIX_PATH="$work/prefix" >/dev/null
cmake --build "$work/build" >/dev/null
installer=$work/build/hello-2.1.0-setup.exe
"$ztpack" verify "$installer"
cp "$installer" "$work/first.exe"

rebuilds() {  # rebuilds INSTALLER WHAT: whether a build of its tree rewrote it
  local before
  before=$(stat -c %y "$1")
  sleep 0.01
  cmake --build "$(dirname "$1")" >"$work/log" 2>&1 || { cat "$work/log"; fail "build after $2"; }
  [ "$(stat -c %y "$1")" != "$before" ]
}
rebuilds "$installer" "no change" && fail "rebuilt with nothing changed"
# Changes that must rebuild it: to a packed file, a file added or removed,
# the settings file, and the prefix's stub.
for change in "touch app/readme.txt" "mkdir app/more && echo new >app/more/new.txt" "rm -r app/more" \
              "touch ZTInstaller.cfg" "touch $work/prefix/share/ztsetup/ztsetup.exe"; do
  (cd "$work/src" && eval "$change")
  rebuilds "$installer" "$change" || fail "not rebuilt after: $change"
  rebuilds "$installer" "$change, twice" && fail "rebuilt twice after: $change"
  case $change in
    mkdir*) "$ztpack" list "$installer" | grep -q 'more\\new.txt' || fail "the added file is not packed" ;;
    rm*) "$ztpack" list "$installer" | grep -q 'more' && fail "the removed file is still packed" ;;
  esac
done
# Newer times on every file, capped by SOURCE_DATE_EPOCH: the same bytes.
cmp "$installer" "$work/first.exe" || fail "SOURCE_DATE_EPOCH did not reach ztpack"

# A folder the build fills: packed on the first build, left alone by the
# next (when the glob first sees the file), rebuilt when its source changes.
cp -r "$staging_project" "$work/staging"
cmake -S "$work/staging" -B "$work/staging-build" -G Ninja -DCMAKE_PREFIX_PATH="$work/prefix" >/dev/null
cmake --build "$work/staging-build" >/dev/null 2>&1
staged=$work/staging-build/staged.exe
"$ztpack" list "$staged" >"$work/list"
grep -q 'version.txt' "$work/list" || fail "the staged file is not packed"
grep -q '^compressed: ' "$work/list" || fail "COMPRESS did not reach ztpack"
rebuilds "$staged" "the first build of a staged folder" && fail "staged installer rebuilt with nothing changed"
echo 1.1 >"$work/staging/version.in"
rebuilds "$staged" "a staged file's source changed" || fail "staged installer not rebuilt"

(cd "$work/build" && cpack -G External >"$work/log") || { cat "$work/log"; fail "cpack -G External"; }
packed=$work/build/hello-2.1.0-win32.exe
"$ztpack" verify "$packed"
"$ztpack" extract -q "$packed" "$work/extracted"
iconv -f CP932 -t UTF-8 "$work/extracted/ZTInstaller.cfg" | tr -d '\r' >"$work/settings"
for line in 'TitleFormat=hello 2.1.0 のインストール先を選んでください' 'DefaultDirectory=%Program Files%\ZT Hello' \
            'UninstallName=hello' 'DisplayVersion=2.1.0' 'Publisher=ZT 工房' 'CommandLine=1'; do
  grep -qxF "$line" "$work/settings" || { cat "$work/settings"; fail "generated settings lack: $line"; }
done
for f in "${app_files[@]}"; do
  cmp "$work/src/app/$f" "$work/extracted/$f" || fail "cpack installer: $f"
done

if [ -z "$wine_run" ] || [ ! -x "$wine_run" ]; then
  echo "no Windows tree: the installs under Wine are skipped"
  exit 0
fi
drive_c=$(dirname "$wine_run")/wineprefix/drive_c
for exe in "$installer" "$packed"; do
  name=zt-consumer-$(basename "$exe" .exe)
  rm -rf "${drive_c:?}/$name"
  "$wine_run" "$exe" /S "/D=C:\\$name" </dev/null || fail "silent install of $exe"
  for f in "${app_files[@]}"; do
    cmp "$work/src/app/$f" "$drive_c/$name/$f" || fail "installed by $(basename "$exe"): $f"
  done
  rm -rf "${drive_c:?}/$name"
done
# Their uninstall entries: the example's settings and CPack's package name.
for entry in "ZT Hello" hello; do
  "$wine_run" reg delete "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$entry" /f </dev/null >/dev/null 2>&1 || true
done
