#!/usr/bin/env bash
# The Debian package of the tools: `cpack -G DEB` of the Linux tree,
# installed by dpkg into an empty root, gives a ztpack that runs, finds its
# stub in /usr/share without --stub, and a CMake package that the example
# consumer builds its installer with.
# deb_test.sh NATIVE_TREE EXAMPLE_DIR
set -euo pipefail
native=$1 example=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cpack --config "$native/CPackConfig.cmake" -G DEB -B "$work/deb" >"$work/log" 2>&1 || { cat "$work/log"; fail "cpack -G DEB"; }
deb=$(echo "$work"/deb/ztsetup-tools_*.deb)
[ -f "$deb" ] || fail "no ztsetup-tools package in $work/deb"
dpkg-deb -f "$deb" Package Depends

root=$work/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status" "$root/var/lib/dpkg/available"
# The root holds nothing else, so the libraries it depends on are missing
# there; ztpack runs with the host's, which are the same Debian's.
dpkg --root="$root" --force-not-root --force-depends --log=/dev/null -i "$deb" >/dev/null 2>"$work/log" ||
  { cat "$work/log"; fail "dpkg -i"; }
ztpack=$root/usr/bin/ztpack
"$ztpack" --version | grep -qx "ztpack [0-9.]*" || fail "ztpack --version"
grep -q '^\.SH BUILD' "$root/usr/share/man/man1/ztpack.1" || fail "the manual lacks the build command"

"$ztpack" build "$example/app" --config "$example/ZTInstaller.cfg" -o "$work/plain.exe" -q || fail "ztpack build without --stub"
"$ztpack" verify -q "$work/plain.exe"

cmake -S "$example" -B "$work/build" -G Ninja -DCMAKE_PREFIX_PATH="$root/usr" >/dev/null
cmake --build "$work/build" >/dev/null
"$ztpack" verify -q "$work/build/hello-2.1.0-setup.exe"
