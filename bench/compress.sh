#!/usr/bin/env bash
# ztpack build --compress (its 8 MiB dictionary, and --dictionary 64)
# against makensis (SetCompressor /SOLID lzma) for time and against xz -9
# of a tar of the same files for size, on two payloads taken from what
# Debian installed on this machine:
#   bench/compress.sh [ZTPACK] [STUB] [WORK_FOLDER]
# windows: Wine's 32-bit PE DLLs and programs, the first 160 MiB by name;
# app: 60 MiB of /usr/share/doc by path, and 40 MiB of Wine's 64-bit .exe.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
ztpack=$(realpath "${1:-$root/build/native/ztpack}")
stub=$(realpath "${2:-$root/build/win32/ztsetup.exe}")
work=${3:-/tmp/ztpack-compress-bench}
runs=${RUNS:-3}  # PAYLOADS="windows app" by default

if ! command -v makensis >/dev/null; then apt-get install -y nsis; fi
for tool in xz hyperfine tar; do
  command -v $tool >/dev/null || apt-get install -y "$([ $tool = xz ] && echo xz-utils || echo $tool)"
done

# Copies the files of SOURCE (find arguments after LIMIT) into DEST, in
# byte order of their paths, while they add up to at most LIMIT MiB.
take() {
  local source=$1 dest=$2 limit=$(($3 << 20))
  shift 3
  (cd "$source" && find . -type f "$@" -printf '%s %P\n' | LC_ALL=C sort -k2 |
    awk -v l=$limit '{ if (t + $1 > l) exit; t += $1; sub(/^[0-9]+ /, ""); print }' |
    tar -cf - --no-recursion -T -) | (mkdir -p "$dest" && tar -xf - -C "$dest")
}

mkdir -p "$work"
cd "$work"
[ -d windows ] || take /usr/lib/i386-linux-gnu/wine/i386-windows windows 160
if [ ! -d app ]; then
  take /usr/share/doc app/doc 60
  take /usr/lib/x86_64-linux-gnu/wine/x86_64-windows app/bin 40 -name '*.exe'
  # Windows would see one file where names differ in letter case only.
  find app -type f | LC_ALL=C sort | awk '{ k = tolower($0); if (k in seen) print; seen[k] = 1 }' | xargs -r rm --
fi

rows=() rss=()
for payload in ${PAYLOADS:-windows app}; do
  cat >"$payload.nsi" <<EOF
SetCompressor /SOLID lzma
OutFile "$payload-nsis.exe"
InstallDir "\$TEMP\\$payload"
RequestExecutionLevel user
Section
SetOutPath "\$INSTDIR"
File /r "$payload\\*"
SectionEnd
EOF
  # Replaced only when it changed, so that xz -9 (minutes) runs again only then.
  tar --sort=name --owner=0 --group=0 --numeric-owner --mtime=@0 -cf "$payload.tar.new" "$payload"
  if cmp -s "$payload.tar.new" "$payload.tar"; then rm "$payload.tar.new"; else mv "$payload.tar.new" "$payload.tar"; fi
  [ -f "$payload.tar.xz" ] && [ "$payload.tar.xz" -nt "$payload.tar" ] || xz -9 -T1 -k -f "$payload.tar"
  hyperfine --warmup 1 --runs "$runs" --export-json "$payload.json" \
    -n ztpack "'$ztpack' build $payload -o $payload-ztpack.exe --stub '$stub' --compress -q" \
    -n d64 "'$ztpack' build $payload -o $payload-d64.exe --stub '$stub' --compress --dictionary 64 -q" \
    -n makensis "makensis -V1 $payload.nsi"
  /usr/bin/time -v "$ztpack" build "$payload" -o "$payload-ztpack.exe" --stub "$stub" --compress -q 2>"$payload.time"
  "$ztpack" verify -q "$payload-ztpack.exe"
  "$ztpack" verify -q "$payload-d64.exe"
  read -r ours d64 nsis < <(python3 -c "import json,sys; r={x['command']: x['mean'] for x in json.load(open('$payload.json'))['results']}; print(r['ztpack'], r['d64'], r['makensis'])")
  rss+=("$payload $(awk '/Maximum resident/ {print int($6 / 1024)}' "$payload.time") MiB")
  for tool in ztpack d64; do
    [ $tool = ztpack ] && t=$ours || t=$d64
    rows+=("$payload $tool $(du -sb --apparent-size "$payload" | cut -f1) $(stat -c %s "$payload-$tool.exe") $(stat -c %s "$payload.tar.xz") $(stat -c %s "$payload-nsis.exe") $t $nsis")
  done
done

printf '\n%-8s %-6s %9s %12s %12s %12s %7s %8s %10s %9s\n' payload packer 'input MiB' 'ztpack B' 'xz -9 B' 'makensis B' 'size/xz' 'ztpack s' 'makensis s' 'speed-up'
for row in "${rows[@]}"; do
  set -- $row
  awk -v p=$1 -v tool=$2 -v input=$3 -v z=$4 -v x=$5 -v n=$6 -v zt=$7 -v nt=$8 'BEGIN {
    printf "%-8s %-6s %9.1f %12d %12d %12d %7.3f %8.2f %10.2f %8.2fx\n", p, tool, input / 1048576, z, x, n, z / x, zt, nt, nt / zt }'
done
echo "ztpack: the default 8 MiB dictionary, peak RSS: ${rss[*]}; d64: --dictionary 64"
echo "targets: size/xz <= 1.05, speed-up (makensis time / ztpack time) >= 2"
