#!/usr/bin/env bash
# How the cost grows with the package: run_bench.sh's "dll", "floor" and "run"
# sections (DUNZIP32.DLL under Wine member by member beside unzip, the plainest
# Windows program writing the same files under Wine, the whole qel_inst.exe run
# beside the native pipeline) for each size, one workdir per size, then one
# table: µs per member and MB/s, and the ratios.  Not part of the tests.
#   run_scaling.sh [WORKDIR] [MB:FILES ...]   (default /tmp/zip-scaling and
#                                             30:10000 300:10000 1000:10000
#                                             300:1000 300:60000)
# The tree always has 10 folders, so 60,000 files are 6,000 a folder.
# Environment: WINE_ROUNDS=1 (rounds of each size).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=${1:-/tmp/zip-scaling}
shift || true
sizes=("$@")
[ ${#sizes[@]} -eq 0 ] && sizes=(30:10000 300:10000 1000:10000 300:1000 300:60000)
mkdir -p "$work"
work=$(cd "$work" && pwd)
summary=$work/summary.tsv
: >"$summary"
for size in "${sizes[@]}"; do
  mb=${size%%:*} files=${size##*:}
  dir=$work/$mb-$files
  echo "== $mb MB in $files files ($dir)" >&2
  MB=$mb FILES=$files SECTIONS="dll floor run" WINE_ROUNDS=${WINE_ROUNDS:-1} \
    bash "$here/run_bench.sh" "$dir" >"$dir.table.txt"
  cat "$dir.table.txt" >&2
  # Members and MB as run_bench counted them, then its results, tagged with the size.
  head -1 "$dir.table.txt" | awk -v s="$mb:$files" '{print s "\tsize\t" $1 "\t" $3}' >>"$summary"
  sed "s|^|$mb:$files\t|" "$dir/results.tsv" >>"$summary"
done
python3 - "$summary" <<'PY'
import collections, statistics, sys
sizes = collections.OrderedDict()
for line in open(sys.argv[1]):
    f = line.rstrip("\n").split("\t")
    size = sizes.setdefault(f[0], {"runs": collections.defaultdict(list)})
    if f[1] == "size":
        size["members"], size["mb"] = int(f[2]), float(f[3].rstrip(","))
    else:
        size["runs"][(f[1], f[2])].append(float(f[4]))
print("%-11s %7s %6s | %-17s %-17s %-17s | %-13s %-13s | %s" % (
    "MB:files", "members", "MB", "dll us/mem MB/s", "unzip us/mem MB/s", "floor us/mem 1/4", "dll/unzip",
    "dll/floor 4", "run s, x native"))
for name, s in sizes.items():
    m, mb, runs = s["members"], s["mb"], s["runs"]
    def med(case, tool):
        v = runs.get((case, tool))
        return statistics.median(v) if v else float("nan")
    dll, unz = med("dll-plain", "dll-wine"), med("dll-plain", "unzip")
    floor, floor4 = med("floor-write", "floor-wine"), med("floor-write", "floor-wine-4")
    run, native = med("run", "qel_inst"), med("run", "native-pipeline")
    print("%-11s %7d %6.0f | %7.0f %9.1f | %7.0f %9.1f | %8.0f %8.0f | %12.2fx %12.2fx | %6.1f %6.2fx" % (
        name, m, mb, dll / m * 1e6, mb / dll, unz / m * 1e6, mb / unz, floor / m * 1e6, floor4 / m * 1e6,
        dll / unz, dll / floor4, run, run / native))
PY
