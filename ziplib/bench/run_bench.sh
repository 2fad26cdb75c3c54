#!/usr/bin/env bash
# Times our zip core against Info-ZIP unzip on a ~300 MB, ~10,000-file archive
# made by Info-ZIP zip with a pass phrase, and checks that both trees agree.
# usage: run_bench.sh [WORKDIR] [THREADS]    (WORKDIR default /tmp/zip-bench)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
work=${1:-/tmp/zip-bench}
threads=${2:-2}
build=$work/build
mkdir -p "$work"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target zip_bench -j "$(nproc)" >/dev/null
bench=$build/bin/zip_bench

if [ ! -f "$work/bench.zip" ]; then
  rm -rf "$work/src"
  "$bench" gen "$work/src"
  (cd "$work/src" && zip -r -q -P secret "$work/bench.zip" .)
fi
echo "archive: $(du -m "$work/bench.zip" | cut -f1) MB, $(unzip -Z1 "$work/bench.zip" | wc -l) entries"
cat "$work/bench.zip" > /dev/null  # both sides start with the archive in the page cache

for round in 1 2; do
  rm -rf "$work/out-unzip" "$work/out-ours"
  sync
  echo "round $round:"
  "$bench" run "$work/bench.zip" "$work/out-unzip" "$work/out-ours" secret "$threads"
done

if diff -r "$work/out-unzip" "$work/out-ours" >/dev/null && diff -r "$work/src" "$work/out-ours" >/dev/null; then
  echo "trees: identical (diff -r)"
else
  echo "trees: DIFFERENT" >&2
  exit 1
fi
