#!/usr/bin/env bash
# Runs one fuzz target: first replays every input kept in its regressions folder
# (regressions/<name> beside this script), then fuzzes from its corpus and seeds.
#   run_fuzz.sh [--seconds N] [--runs N] [--seed N] [--fresh] BINARY WORKDIR SEEDS
# BINARY is fuzz_<name>. WORKDIR holds corpus/ (the inputs found, kept between
# runs unless --fresh), artifacts/ (an input that broke the target) and fuzz.log.
# The run stops after N seconds (default 30) or N inputs, whichever comes first.
# The target's scratch folder is made below /dev/shm (or /tmp) and removed
# afterwards. The last line says how much ran: "fuzz: NAME EXECS execs in S s
# (RATE/s) ...". Exit status 1 when a regression or a new input broke the target.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
seconds=30 runs=-1 seed=0 fresh=0
while [ $# -gt 0 ]; do
  case $1 in
    --seconds) seconds=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --seed) seed=$2; shift 2 ;;
    --fresh) fresh=1; shift ;;
    *) break ;;
  esac
done
[ $# -eq 3 ] || { echo "usage: run_fuzz.sh [options] BINARY WORKDIR SEEDS" >&2; exit 2; }
binary=$1 work=$2 seeds=$3
name=$(basename "$binary")
name=${name#fuzz_}
regressions=$here/regressions/$name

# What each target needs beyond the defaults: its dictionary, a larger input.
dict= maxlen=
case $name in
  zip_reader) dict=$here/zip.dict maxlen=65536 ;;
  zip_names | zip_writer) dict=$here/zip.dict ;;
  reg_rewrite) dict=$here/reg.dict ;;
  program_image) dict=$here/pe.dict maxlen=65536 ;;
esac

[ "$fresh" = 1 ] && rm -rf "$work/corpus" "$work/artifacts"
mkdir -p "$work/corpus" "$work/artifacts"
base=/tmp
[ -w /dev/shm ] && base=/dev/shm
scratch=$(mktemp -d "$base/qel_fuzz_$name.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
export QEL_FUZZ_SCRATCH=$scratch
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

common=(-timeout=25 -rss_limit_mb=2048 -artifact_prefix="$work/artifacts/")

if [ -d "$regressions" ] && [ -n "$(ls -A "$regressions" 2>/dev/null)" ]; then
  echo "fuzz: $name replaying $(ls -A "$regressions" | wc -l) regression input(s)"
  "$binary" "${common[@]}" "$regressions"/* >"$work/regressions.log" 2>&1 || {
    cat "$work/regressions.log"
    echo "fuzz: $name FAILED on a regression input" >&2
    exit 1
  }
fi

args=("${common[@]}" -max_total_time="$seconds" -print_final_stats=1)
[ "$runs" != -1 ] && args+=(-runs="$runs")
[ "$seed" != 0 ] && args+=(-seed="$seed")
[ -n "$maxlen" ] && args+=(-max_len="$maxlen")
[ -n "$dict" ] && args+=(-dict="$dict")
status=0
"$binary" "${args[@]}" "$work/corpus" "$seeds" >"$work/fuzz.log" 2>&1 || status=$?
execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/fuzz.log" | tail -1)
rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$work/fuzz.log" | tail -1)
took=$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$work/fuzz.log" | tail -1)
if [ "$status" -ne 0 ]; then
  tail -n 60 "$work/fuzz.log"
  echo "fuzz: $name FAILED (status $status); the input is in $work/artifacts/" >&2
  exit 1
fi
echo "fuzz: $name ${execs:-?} execs in ${took:-?} s (${rate:-?}/s), corpus $(ls "$work/corpus" | wc -l) input(s)"
