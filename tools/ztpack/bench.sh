#!/usr/bin/env bash
# Packing speed and memory against cat on a 2 GiB payload:
#   tools/ztpack/bench.sh ZTPACK STUB [WORK_FOLDER]
# Makes 8 x 256 MiB of random data and 1000 small files (once), then times
# "ztpack build" against cat of the same files into one file with hyperfine,
# and reports ztpack's peak RSS with /usr/bin/time -v.
set -euo pipefail
ztpack=$(realpath "$1")
stub=$(realpath "$2")
work=${3:-/tmp/ztpack-bench}
mkdir -p "$work/payload/small"
cd "$work"
for i in 1 2 3 4 5 6 7 8; do
  [ -f "payload/part$i.bin" ] || head -c 256M /dev/urandom >"payload/part$i.bin"
done
for i in $(seq 1000); do
  [ -f "payload/small/f$i.dat" ] || head -c 16384 /dev/urandom >"payload/small/f$i.dat"
done
hyperfine --warmup 1 --runs 5 \
  "'$ztpack' build payload -o out.exe --stub '$stub' -q" \
  "find payload -type f -print0 | sort -z | xargs -0 cat > out.cat"
/usr/bin/time -v "$ztpack" build payload -o out.exe --stub "$stub" -q 2>&1 | grep -E 'Maximum resident|Elapsed'
rm -f out.exe out.cat
