#!/usr/bin/env bash
# Benchmark of qel_pack (not part of the tests): makes a staging tree of about
# SIZE MB (default 300) in every archive's folder — half of the bytes
# incompressible, half text-like, in some 3,600 files from 20 KB to 37 MB —
# then times `qel_pack build` and `qel_pack check` on it with /usr/bin/time -v
# and prints the wall-clock time and the peak memory of each.
#   bash tools/pkgbuild/bench_pack.sh [SIZE_MB]
# QEL_NATIVE_BUILD_DIR chooses the native build tree (default build/native);
# the scratch folder is <build tree>/bench-pack and is removed at the end.
set -euo pipefail
cd "$(dirname "$0")/../.."
size_mb=${1:-300}
native=${QEL_NATIVE_BUILD_DIR:-build/native}
[ -x /usr/bin/time ] || { echo "bench_pack: needs /usr/bin/time (Debian package time)" >&2; exit 1; }
cmake -S . -B "$native" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$native" -j "$(nproc)" --target qel_pack >/dev/null
qel_pack=$PWD/$native/bin/qel_pack
work=$PWD/$native/bench-pack
rm -rf "$work"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/programs"
# The programs are copied as they are; stand-ins keep the benchmark to the archives.
for p in qel_inst.exe DUNZIP32.DLL DZIP32.DLL; do printf 'MZ stand-in' > "$work/programs/$p"; done

python3 tools/pkgbuild/bench_staging.py "$work/staging" "$size_mb"
staged=$(du -sb "$work/staging" | cut -f1)
files=$(find "$work/staging" -type f | wc -l)
echo "staging: $files files, $((staged / 1024 / 1024)) MB"

measure() { # label, standard input, command...
  local label=$1 input=$2; shift 2
  /usr/bin/time -v "$@" < "$input" > "$work/$label.out" 2> "$work/$label.time" || {
    tail -20 "$work/$label.out" "$work/$label.time" >&2; exit 1; }
  local wall rss
  wall=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$work/$label.time")
  rss=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/$label.time")
  printf '%-6s %10s wall clock, %6d MB peak memory (maximum resident set)\n' "$label" "$wall" $((rss / 1024))
}
echo 'bench phrase' > "$work/phrase"
measure build "$work/phrase" "$qel_pack" build --programs "$work/programs" "$work/staging" "$work/package"
packed=$(du -sb "$work/package" | cut -f1)
echo "package: $((packed / 1024 / 1024)) MB"
measure check /dev/null "$qel_pack" check "$work/package"
