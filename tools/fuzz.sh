#!/usr/bin/env bash
# Long fuzz runs of the portable pieces. Builds the fuzz tree build/fuzz (native
# clang-14, AddressSanitizer and UndefinedBehaviorSanitizer), then runs the
# targets side by side, each until it has run --runs inputs or --seconds have
# passed, whichever comes first, and prints what each one did.
#   tools/fuzz.sh [--runs N] [--seconds N] [--jobs N] [TARGET...]
# Defaults: 10,000,000 runs, 3600 seconds, every target at once. Targets:
# zip_reader zip_names zip_writer scrambled_ini text_lines reg_rewrite program_image.
# Each target keeps its corpus in build/fuzz/fuzz/long/<target>/corpus from run
# to run; an input that broke a target is left in .../<target>/artifacts/: copy
# it to tests/fuzz/regressions/<target>/ once it is understood. The short runs
# of tools/test.sh are "ctest -L fuzz" in build/fuzz.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
runs=10000000 seconds=3600 jobs=0
while [ $# -gt 0 ]; do
  case $1 in
    --runs) runs=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    --jobs) jobs=$2; shift 2 ;;
    -h | --help) sed -n '2,13p' "$0"; exit 0 ;;
    -*) echo "fuzz.sh: unknown option $1" >&2; exit 2 ;;
    *) break ;;
  esac
done
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(zip_reader zip_names zip_writer scrambled_ini text_lines reg_rewrite program_image)
[ "$jobs" -gt 0 ] || jobs=${#targets[@]}

build=$root/build/fuzz
cmake -S . -B "$build" -DQEL_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null

status=0
running=0
for target in "${targets[@]}"; do
  [ -x "$build/bin/fuzz_$target" ] || { echo "fuzz.sh: no target $target" >&2; exit 2; }
  if [ "$running" -ge "$jobs" ]; then
    wait -n || status=1
    running=$((running - 1))
  fi
  work=$build/fuzz/long/$target
  mkdir -p "$work"
  echo "fuzz.sh: $target started, log in $work/fuzz.log"
  bash tests/fuzz/run_fuzz.sh --seconds "$seconds" --runs "$runs" "$build/bin/fuzz_$target" \
    "$work" "$build/fuzz/seeds/$target" >"$work/summary.txt" 2>&1 &
  running=$((running + 1))
done
while [ "$running" -gt 0 ]; do
  wait -n || status=1
  running=$((running - 1))
done
for target in "${targets[@]}"; do
  tail -n 1 "$build/fuzz/long/$target/summary.txt"
done
exit $status
