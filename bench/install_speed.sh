#!/usr/bin/env bash
# Install speed under Wine, side by side: ztsetup through its dialog against
# NSIS through its dialog, NSIS silent (/S /D=), xcopy of the same files and,
# for many tiny files, the bare file calls. Alternating rounds, a fresh
# destination each time, in Wine's classic look and in its light theme;
# prints medians, spreads and ratios (bench/install_speed_table.py).
#   bench/install_speed.sh [--payloads big,many,tiny,programs] [--rounds N]
#       [--tiny-rounds N] [--tiny-files N] [--themes classic,themed]
# big: 1 file of 256 MiB; many: 2,000 files of 64 KiB in 20 folders;
# tiny: 100,000 one-byte files in 100 folders (slow: minutes per install);
# programs: the first 160 MiB of Wine's 32-bit DLLs and programs, installed
# from a stored and from a compressed (ztpack --compress) package, and by
# NSIS from its solid LZMA one.
set -euo pipefail
source "$(dirname "$0")/../scripts/common.sh"

payloads=big,many,tiny,programs rounds=5 tiny_rounds=1 tiny_files=100000 themes=classic,themed
usage() {
  echo "usage: $0 [--payloads big,many,tiny,programs] [--rounds N] [--tiny-rounds N] [--tiny-files N] [--themes classic,themed]" >&2
  exit 2
}
while [ $# -gt 0 ]; do
  [ $# -ge 2 ] || usage
  case $1 in
    --payloads) payloads=$2 ;;
    --rounds) rounds=$2 ;;
    --tiny-rounds) tiny_rounds=$2 ;;
    --tiny-files) tiny_files=$2 ;;
    --themes) themes=$2 ;;
    *) usage ;;
  esac
  shift 2
done

# The peer, for this benchmark only: the product never uses it.
if ! command -v makensis >/dev/null; then
  sudo=
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends nsis
fi

cmake --build "$ZT_BUILD/win32" --target ztsetup install_driver
cmake --build "$ZT_BUILD/native" --target ztpack
work=$ZT_BUILD/bench-install
driver=$ZT_BUILD/win32/install_driver.exe
results=$work/results.txt
mkdir -p "$work/payload" "$work/setup"
: >"$results"

windows_path() { local p=${1//\//\\}; echo "Z:$p"; }
prefix_of() { echo "$work/prefix-$1"; }
in_wine() {
  local theme=$1
  shift
  WINEPREFIX=$(prefix_of "$theme") WINEARCH=win32 WINEDEBUG=-all LC_ALL=ja_JP.UTF-8 "$@"
}
# Wine's console writes CR LF.
drive() { in_wine "$1" wine "$driver" "${@:2}" | tr -d '\r'; }

started_prefixes=()
cleanup() {
  local theme
  for theme in "${started_prefixes[@]}"; do in_wine "$theme" wineserver -k </dev/null >/dev/null 2>&1 || true; done
  [ -z "${ZT_XVFB_PID:-}" ] || kill "$ZT_XVFB_PID" 2>/dev/null || true
}
zt_ensure_display
trap cleanup EXIT

# One prefix per look, made once like the test prefixes (fonts, unmanaged
# windows, real user folders), with a server that stays for the whole run:
# each install then pays for process start only.
prepare_prefix() {
  local theme=$1 active=0
  [ "$theme" = themed ] && active=1
  in_wine "$theme" flock "$(prefix_of "$theme").lock" "$ZT_ROOT/scripts/wine-prefix.sh"
  in_wine "$theme" wineserver -p </dev/null >/dev/null 2>&1
  started_prefixes+=("$theme")
  in_wine "$theme" wine wineboot </dev/null >/dev/null 2>&1
  # The keys and values a new Wine 8 prefix has, its only theme being light.
  local key='HKCU\Software\Microsoft\Windows\CurrentVersion\ThemeManager'
  in_wine "$theme" wine reg add "$key" /v ThemeActive /d $active /f </dev/null >/dev/null 2>&1
  if [ $active = 1 ]; then
    in_wine "$theme" wine reg add "$key" /v DllName /d 'C:\windows\resources\themes\light\light.msstyles' /f </dev/null >/dev/null 2>&1
    in_wine "$theme" wine reg add "$key" /v ColorName /d Blue /f </dev/null >/dev/null 2>&1
    in_wine "$theme" wine reg add "$key" /v SizeName /d NormalSize /f </dev/null >/dev/null 2>&1
  fi
  local seen
  seen=$(drive "$theme" theme)
  [ "$seen" = $active ] || { echo "$theme: visual styles active = $seen, expected $active" >&2; exit 1; }
}

payload_dir() { echo "$work/payload/$1-$2"; }

# Made once per shape; the installers are packed again each run, so that a
# new stub is measured.
prepare_payload() {
  local name=$1 files=$2 folders=$3 size=$4
  local dir
  dir=$(payload_dir "$name" "$files")
  if [ ! -f "$dir.ready" ]; then
    rm -rf "$dir"
    if [ "$name" = programs ]; then
      # Taken by name until they add up to 160 MiB.
      mkdir -p "$dir"
      (cd /usr/lib/i386-linux-gnu/wine/i386-windows && find . -type f -printf '%s %P\n' | LC_ALL=C sort -k2 |
        awk '{ if (t + $1 > 160 * 1048576) exit; t += $1; sub(/^[0-9]+ /, ""); print }' | xargs cp -t "$dir")
    else
      python3 "$ZT_ROOT/bench/make_payload.py" "$dir" "$files" "$folders" "$size"
    fi
    touch "$dir.ready"
  fi
  "$ZT_BUILD/native/ztpack" build "$dir" --config "$ZT_ROOT/bench/ZTInstaller.cfg" -o "$work/setup/$name-zt.exe" >/dev/null
  makensis -V1 -DPAYLOAD="$dir" -DOUTFILE="$work/setup/$name-nsis.exe" "$ZT_ROOT/bench/install_speed.nsi"
  if [ "$name" = programs ]; then
    "$ZT_BUILD/native/ztpack" build "$dir" --config "$ZT_ROOT/bench/ZTInstaller.cfg" --compress \
      -o "$work/setup/$name-zt-lzma.exe" >/dev/null
    makensis -V1 -DPAYLOAD="$dir" -DOUTFILE="$work/setup/$name-nsis-lzma.exe" -DCOMPRESS "$ZT_ROOT/bench/install_speed.nsi"
  fi
}

# A wrong or partial copy would make a fast time meaningless.
check_copy() {
  local dest=$1 source=$2 what=$3 got expected
  got=$(find "$dest" -type f -printf '%s\n' | awk '{n++; s+=$1} END {print n+0, s+0}')
  expected=$(find "$source" -type f -printf '%s\n' | awk '{n++; s+=$1} END {print n+0, s+0}')
  [ "$got" = "$expected" ] || { echo "$what: copied $got (files bytes), expected $expected" >&2; exit 1; }
}

# One timed run into a fresh destination; appends "time PAYLOAD THEME TOOL S".
run_tool() {
  local name=$1 theme=$2 tool=$3 files=$4 folders=$5 size=$6
  local dest=$(prefix_of "$theme")/drive_c/zb/$tool windest="C:\\zb\\$tool"
  local zt nsis source seconds
  zt=$(windows_path "$work/setup/$name-zt.exe")
  nsis=$(windows_path "$work/setup/$name-nsis.exe")
  source=$(windows_path "$(payload_dir "$name" "$files")")
  rm -rf "$dest"
  mkdir -p "$(dirname "$dest")"
  sync
  case $tool in
    ours)
      seconds=$(drive "$theme" ours "$zt" "$windest" 2>"$work/stderr.txt") || { cat "$work/stderr.txt" >&2; exit 1; }
      awk -v p="$name" -v t="$theme" '$1 == "peak_working_set" {print "peak", p, t, "ours", $2}' \
        "$work/stderr.txt" >>"$results" ;;
    ours-lzma) seconds=$(drive "$theme" ours "${zt%.exe}-lzma.exe" "$windest") ;;
    nsis-dialog) seconds=$(drive "$theme" nsis "$nsis" "$windest") ;;
    nsis-lzma) seconds=$(drive "$theme" nsis "${nsis%.exe}-lzma.exe" "$windest") ;;
    nsis-silent) seconds=$(drive "$theme" run "$nsis" /S "/D=$windest") ;;
    xcopy) seconds=$(drive "$theme" run xcopy /E /I /Q /Y "$source" "$windest") ;;
    bare) seconds=$(drive "$theme" bare "$windest" "$folders" "$files") ;;
  esac
  check_copy "$dest" "$(payload_dir "$name" "$files")" "$name $theme $tool"
  echo "time $name $theme $tool $seconds" >>"$results"
  rm -rf "$dest"
}

# Alternating rounds; the tools' order turns by one each round.
bench_payload() {
  local name=$1 files=$2 folders=$3 size=$4 n=$5 tools=("${@:6}")
  local round theme tool k start=$SECONDS
  prepare_payload "$name" "$files" "$folders" "$size"
  echo "label $name $files $size $folders" >>"$results"
  for ((round = 0; round < n; round++)); do
    k=$((round % ${#tools[@]}))
    for theme in ${themes//,/ }; do
      for tool in "${tools[@]:k}" "${tools[@]:0:k}"; do
        run_tool "$name" "$theme" "$tool" "$files" "$folders" "$size"
      done
    done
  done
  echo "elapsed $name $(((SECONDS - start) / 60))m$(((SECONDS - start) % 60))s $n" >>"$results"
}

# Start to the destination dialog: the whole package is verified first.
bench_dialog() {
  local round theme name
  mkdir -p "$work/payload/empty"
  "$ZT_BUILD/native/ztpack" build "$work/payload/empty" --config "$ZT_ROOT/bench/ZTInstaller.cfg" \
    -o "$work/setup/empty-zt.exe" >/dev/null
  for ((round = 0; round < rounds; round++)); do
    for theme in ${themes//,/ }; do
      for name in big empty; do
        echo "time $name $theme dialog $(drive "$theme" dialog "$(windows_path "$work/setup/$name-zt.exe")")" >>"$results"
      done
    done
  done
}

for theme in ${themes//,/ }; do prepare_prefix "$theme"; done
for payload in ${payloads//,/ }; do
  case $payload in
    big) bench_payload big 1 0 $((256 << 20)) "$rounds" ours xcopy nsis-dialog nsis-silent
         bench_dialog ;;
    many) bench_payload many 2000 20 65536 "$rounds" ours xcopy nsis-dialog nsis-silent ;;
    tiny) bench_payload tiny "$tiny_files" 100 1 "$tiny_rounds" ours xcopy nsis-dialog nsis-silent bare ;;
    programs) bench_payload programs 0 0 0 "$rounds" ours ours-lzma nsis-dialog nsis-lzma ;;
    *) usage ;;
  esac
done
python3 "$ZT_ROOT/bench/install_speed_table.py" "$results"
