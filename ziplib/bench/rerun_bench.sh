#!/usr/bin/env bash
# Benchmark of a second run (not part of the tests): the whole qel_inst.exe run
# under Wine on a package of about MB megabytes made by qel_pack from the
# benchmarks' staging tree (tools/pkgbuild/bench_staging.py: every archive of
# the package, programs, help, product help, data files, eight models, support
# and runtime files, price lists), over a fresh installation; then a second run
# of a copy of the same package over what the first left, which finds every
# file in place already. Each round times both runs (wall clock, peak memory),
# checks that both ended with exit code 0, and tells which files below the home
# folder and C:\Trilogy the second run changed (bytes, size, time, attributes;
# the application's log aside): only those that two archives write with
# different bytes (the staging tree's QRS and QRS2 models share their file
# names). Prints the medians and the ratio of the second run to the first,
# paired round by round.
#
# usage: rerun_bench.sh [WORKDIR]        (default /tmp/rerun-bench)
# Environment: MB=300 ROUNDS=3 JOBS=3 (build jobs)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
work=${1:-/tmp/rerun-bench}
MB=${MB:-300}
ROUNDS=${ROUNDS:-3}
JOBS=${JOBS:-3}
PHRASE="bench phrase"
mkdir -p "$work"
work=$(cd "$work" && pwd)
[ -x /usr/bin/time ] || { echo "rerun_bench: needs /usr/bin/time (Debian package time)" >&2; exit 1; }

echo "building into $work/native and $work/win" >&2
cmake -S "$root" -B "$work/native" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$work/native" --target qel_pack -j "$JOBS" >/dev/null
cmake -S "$root" -B "$work/win" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" \
  -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$work/win" --target qel_inst DUNZIP32 DZIP32 qeldownload_standin -j "$JOBS" >/dev/null

package=$work/package-$MB
if [ ! -f "$package/package.tag" ]; then
  rm -rf "$work/staging" "$package"
  python3 "$root/tools/pkgbuild/bench_staging.py" "$work/staging" "$MB"
  mkdir -p "$work/programs"
  cp "$work/win/bin/qel_inst.exe" "$work/win/bin/DUNZIP32.DLL" "$work/win/bin/DZIP32.DLL" "$work/programs/"
  echo "$PHRASE" | "$work/native/bin/qel_pack" build --programs "$work/programs" "$work/staging" "$package" >/dev/null
  rm -rf "$work/staging"
fi
# The programs of the build being measured, also in a package made by an earlier one.
cp "$work/win/bin/qel_inst.exe" "$work/win/bin/DUNZIP32.DLL" "$work/win/bin/DZIP32.DLL" "$package/"
echo "package: $(du -sb "$package" | awk '{printf "%.0f MB", $1 / 1e6}'), $(ls "$package" | wc -l) files" >&2

. "$root/tools/wine-env.sh"
export QEL_NO_DISPLAY=1
unset DISPLAY
trap wine_down EXIT
wine_up "$work/wineprefix" >/dev/null 2>&1 || { wine_down; wine_up "$work/wineprefix" >/dev/null; }
. "$here/bench_machine.sh"
lay_out_bench_machine
# The price-list loader's stand-in logs outside the installation.
export QEL_STANDIN_LOG=$work/loader.log
winpath() { echo "Z:${1//\//\\}"; }

# Every file below the home folder and C:\Trilogy: path, size, time, mode and
# a hash of the bytes; the application's log aside.
snapshot() {
  python3 - "$home" "$drive/Trilogy" <<'PY'
import hashlib, os, sys
for top in sys.argv[1:]:
    for folder, _, names in os.walk(top):
        for name in names:
            path = os.path.join(folder, name)
            if "/debug/app_log." in path:
                continue
            st = os.lstat(path)
            digest = hashlib.sha1(open(path, "rb").read()).hexdigest()
            print("%s %d %d %o %s" % (path, st.st_size, st.st_mtime_ns, st.st_mode, digest))
PY
}
# A timed run of the package in folder $1 (label $2, round $3).
timed_run() {
  local rc=0
  (cd "$1" && /usr/bin/time -f '%e %M' -o "$work/time.txt" wine "$(winpath "$1")\\qel_inst.exe" \
    </dev/null >"$work/out-$2.txt" 2>&1) || rc=$?
  echo -e "$2\t$3\t$rc\t$(tail -1 "$work/time.txt" | tr ' ' '\t')" >>"$results"
  [ "$rc" = 0 ] || echo "exit $rc: $2 run, round $3 (see $1/qel_inst.trc)" >&2
}

results=$work/results.tsv
: >"$results"
cat "$package"/* >/dev/null
for r in $(seq 1 "$ROUNDS"); do
  rm -rf "$home" "$drive/temp" "$drive/Trilogy" "$work/pkg1" "$work/pkg2" "$work/loader.log"
  mkdir -p "$home"/{bin,debug,install} \
    "$drive/Trilogy/"{Lib,engsvr,SCBackbone,SCDiagramServer,SCFormServer}
  : >"$home/bin/Tqconfig.dll"
  cp "$work/win/fixtures/standins/qeldownload.exe" "$home/bin/qeldownload.exe"
  cp -r "$package" "$work/pkg1"
  cp -r "$package" "$work/pkg2"
  sync
  timed_run "$work/pkg1" first "$r"
  snapshot >"$work/after-first.txt"
  sync
  timed_run "$work/pkg2" second "$r"
  snapshot >"$work/after-second.txt"
  # The files whose line differs, by folder.
  python3 - "$work/after-first.txt" "$work/after-second.txt" "$r" <<'PY' >&2
import collections, os, sys
def read(path):
    return {line.rsplit(" ", 4)[0]: line for line in open(path).read().splitlines()}
before, after = read(sys.argv[1]), read(sys.argv[2])
changed = sorted(p for p in set(before) | set(after) if before.get(p) != after.get(p))
if not changed:
    print("round %s: the second run left all %d files as they were" % (sys.argv[3], len(before)))
else:
    folders = collections.Counter(os.path.dirname(p) for p in changed)
    print("round %s: the second run changed %d of %d files: %s" % (
        sys.argv[3], len(changed), len(before),
        ", ".join("%d in %s" % (n, f.split("/drive_c/", 1)[-1]) for f, n in folders.most_common(5))))
PY
done
rm -rf "$work/pkg1" "$work/pkg2"

python3 - "$results" <<'PY'
import statistics, sys
rows = [l.rstrip("\n").split("\t") for l in open(sys.argv[1]) if l.strip()]
runs = {}
for label, rnd, rc, wall, kb in rows:
    runs.setdefault(label, {})[int(rnd)] = (float(wall), int(kb), int(rc))
print("%-8s %5s %9s %9s %8s" % ("run", "runs", "wall s", "peak MB", "exit"))
for label in ("first", "second"):
    r = runs.get(label, {})
    if not r:
        continue
    print("%-8s %5d %9.2f %9.1f %8s" % (label, len(r), statistics.median(v[0] for v in r.values()),
                                        max(v[1] for v in r.values()) / 1024,
                                        ",".join(str(v[2]) for v in r.values())))
if "first" in runs and "second" in runs:
    pairs = [runs["second"][k][0] / runs["first"][k][0] for k in runs["second"] if k in runs["first"]]
    print("second / first: %.2f (median of %d rounds)" % (statistics.median(pairs), len(pairs)))
PY
