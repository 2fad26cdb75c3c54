#!/usr/bin/env bash
# Benchmark of the zip code as the installer uses it, side by side with the native
# tools, on a deterministic tree (zip_bench gen: text-like and incompressible
# files, a big one every 1,000) archived by Info-ZIP zip with and without -P:
#   extract  Info-ZIP unzip, our ztool on 1 thread and on its default 2
#   dll      DUNZIP32.DLL under Wine, called member by member as the installer
#            calls it (bench/dunzip_driver.cpp), and unzip
#   floor    the plainest Windows program writing the tree's files (same names
#            and sizes, zero bytes) on one thread and on four, and deleting them,
#            under Wine (bench/file_floor.cpp), beside cp -r and rm -rf: what
#            any program pays there per file
#   run      the whole qel_inst.exe run under Wine on the benchmark's package
#            (bench/bench_package.sh) whose install.zip also carries the tree,
#            and the same work natively:
#            unzip of every archive, cp -r of the trees into a home folder, rm -r
#   deploy   the whole run on a package whose qel_data.zip (encrypted) carries a
#            tree of its own (zip_bench gen), which the run deploys into
#            HomeDir\bin, for each size of DEPLOY_SIZES (MB:FILES), beside the
#            same work natively: unzip of every archive, cp -r of the data tree
#            into the home folder's bin and of the others into the home folder,
#            rm -r; round 1 checks that bin holds the tree byte for byte
#   verify   the cost of the package check: the whole run on the run section's
#            package without package.sha256 (the archives' form and pass phrase
#            only) and with one (sha256sum's list of every file, all hashed), and,
#            with BASE=<another checkout>, the run of that checkout's build (one
#            without the check) on the same package, paired round by round
# Prints the median wall time of ROUNDS runs (WINE_ROUNDS under Wine), MB/s of
# output, peak memory, the cost per member, and the ratios to unzip (to the
# native pipeline for the run, to cp -r and rm -rf for the floor), paired round
# by round.  Not part of the tests.
#
# usage: run_bench.sh [WORKDIR]        (default /tmp/zip-bench)
# Environment: MB=300 FILES=10000 ROUNDS=3 WINE_ROUNDS=2 SECTIONS="extract dll floor run deploy"
#   DEPLOY_SIZES="60:5000 30:10000 300:10000" JOBS=$(nproc) (build jobs)
#   BASE=<checkout> (section verify)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
work=${1:-/tmp/zip-bench}
MB=${MB:-300}
FILES=${FILES:-10000}
ROUNDS=${ROUNDS:-3}
WINE_ROUNDS=${WINE_ROUNDS:-2}
SECTIONS=${SECTIONS:-"extract dll floor run deploy"}
DEPLOY_SIZES=${DEPLOY_SIZES:-"60:5000 30:10000 300:10000"}
JOBS=${JOBS:-$(nproc)}
BASE=${BASE:-}
PASS=qw_mpf
has() { case " $SECTIONS " in *" $1 "*) return 0 ;; esac; return 1; }
mkdir -p "$work"
work=$(cd "$work" && pwd)
results=$work/results.tsv
sizes=$work/sizes.tsv  # case, MB and members where a case has a tree of its own
: >"$results"
: >"$sizes"

echo "building into $work/native and $work/win" >&2
cmake -S "$root" -B "$work/native" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$work/native" --target ztool zip_bench -j "$JOBS" >/dev/null
if has dll || has floor || has run || has deploy || has verify; then
  cmake -S "$root" -B "$work/win" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" \
    -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$work/win" --target qel_inst DUNZIP32 DZIP32 dunzip_driver file_floor qel_settings_host -j "$JOBS" >/dev/null
fi
if has verify && [ -n "$BASE" ]; then
  cmake -S "$BASE" -B "$work/win-base" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" \
    -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$work/win-base" --target qel_inst DUNZIP32 DZIP32 -j "$JOBS" >/dev/null
fi
ztool=$work/native/bin/ztool

# make_corpus MB FILES: the tree and its two archives, once per work folder.
make_corpus() {
  local c=$work/corpus-$1-$2
  if [ ! -f "$c.plain.zip" ]; then
    rm -rf "$c" "$c".*.zip
    "$work/native/bin/zip_bench" gen "$c" "$1" "$2" >&2
    (cd "$c" && zip -r -q -P "$PASS" "$c.enc.zip" . && zip -r -q "$c.plain.zip" .)
  fi
}
corpus=$work/corpus-$MB-$FILES
out_mb=0 members=1
if has extract || has dll || has floor || has run || has verify; then
  make_corpus "$MB" "$FILES"
  out_mb=$(du -sb "$corpus" | awk '{printf "%.1f", $1 / 1e6}')
  members=$(unzip -Z1 "$corpus.enc.zip" | wc -l)
  echo "tree: $out_mb MB in $members members" >&2
fi

# measure CASE TOOL ROUND CMD...: one timed run (wall seconds, peak KB) into results.
measure() {
  local case=$1 tool=$2 round=$3 rc=0; shift 3
  /usr/bin/time -f '%e %M' -o "$work/time.txt" "$@" </dev/null >/dev/null 2>"$work/stderr.txt" || rc=$?
  [ "$rc" = 0 ] || echo "exit $rc: $tool $case round $round" >&2
  echo -e "$case\t$tool\t$round\t$(tail -1 "$work/time.txt" | tr ' ' '\t')" >>"$results"
}

if has dll || has floor || has run || has deploy || has verify; then
  . "$root/tools/wine-env.sh"
  export QEL_NO_DISPLAY=1
  unset DISPLAY
  trap wine_down EXIT
  # A wineserver left running on this prefix (by a run by hand) makes wine_up
  # fail: stop it and start afresh.
  wine_up "$work/wineprefix" >/dev/null 2>&1 || { wine_down; wine_up "$work/wineprefix" >/dev/null; }
fi
winpath() { echo "Z:${1//\//\\}"; }

# extraction CASE ARCHIVE PASS ROUNDS TOOL...: round-robin, a fresh output each run.
extraction() {
  local case=$1 archive=$2 pass=$3 n=$4; shift 4
  local r tool out
  cat "$archive" >/dev/null
  for r in $(seq 1 "$n"); do
    for tool in "$@"; do
      out=$work/out
      rm -rf "$out"; sync
      case $tool in
        unzip) measure "$case" unzip "$r" unzip -q -o ${pass:+-P "$pass"} "$archive" -d "$out" ;;
        ztool-t1) measure "$case" ztool-t1 "$r" "$ztool" x "$archive" "$out" -t 1 ${pass:+-P "$pass"} ;;
        ztool) measure "$case" ztool "$r" "$ztool" x "$archive" "$out" ${pass:+-P "$pass"} ;;
        dll-wine) measure "$case" dll-wine "$r" wine "$work/win/bin/dunzip_driver.exe" \
                    "$(winpath "$archive")" "$(winpath "$out")" $pass ;;
      esac
      if [ "$r" = 1 ] && ! diff -rq "$corpus" "$out" >/dev/null; then echo "TREE DIFFERS: $tool $case" >&2; fi
    done
  done
  rm -rf "$work/out"
}

if has extract; then
  extraction encrypted "$corpus.enc.zip" "$PASS" "$ROUNDS" unzip ztool-t1 ztool
  extraction plain "$corpus.plain.zip" "" "$ROUNDS" unzip ztool-t1 ztool
fi
if has dll; then
  extraction dll-encrypted "$corpus.enc.zip" "$PASS" "$WINE_ROUNDS" dll-wine unzip
  extraction dll-plain "$corpus.plain.zip" "" "$WINE_ROUNDS" dll-wine unzip
fi

if has floor; then
  for r in $(seq 1 "$WINE_ROUNDS"); do
    rm -rf "$work/out"; sync
    measure floor-write floor-wine "$r" wine "$work/win/bin/file_floor.exe" write "$(winpath "$corpus")" "$(winpath "$work/out")"
    [ "$(find "$work/out" -type f | wc -l)" = "$(find "$corpus" -type f | wc -l)" ] || echo "FILES DIFFER: file_floor" >&2
    sync
    measure floor-delete floor-wine "$r" wine "$work/win/bin/file_floor.exe" delete "$(winpath "$work/out")"
    rm -rf "$work/out"; sync
    measure floor-write floor-wine-4 "$r" wine "$work/win/bin/file_floor.exe" write "$(winpath "$corpus")" "$(winpath "$work/out")" 4
    rm -rf "$work/out"; sync
    measure floor-write cp "$r" cp -r "$corpus" "$work/out"
    sync
    measure floor-delete rm "$r" rm -rf "$work/out"
  done
fi

if has run || has deploy || has verify; then
  . "$here/bench_machine.sh"
  lay_out_bench_machine
  # make_package FOLDER: the benchmark's package with the programs of this build
  # (also in a package made by an earlier one).
  make_package() {
    if [ ! -f "$1/package.tag" ]; then
      rm -rf "$1"; mkdir -p "$1"
      QEL_DEMO_PASS=$PASS bash "$here/bench_package.sh" "$1"
      echo "$PASS" | "$work/win/host/qel_settings" "$1/qel_inst.dat" >/dev/null
    fi
    cp "$work/win/bin/qel_inst.exe" "$work/win/bin/DUNZIP32.DLL" "$work/win/bin/DZIP32.DLL" "$1/"
  }
  fresh() {  # a fresh package folder (from $1) and home folder, untimed
    rm -rf "$work/pkg" "$home" "$drive/temp" "$drive/Trilogy" "$work/native-home"
    mkdir -p "$work/pkg" "$home"/{bin,debug,install} "$drive/Trilogy/"{Lib,engsvr,SCBackbone,SCDiagramServer,SCFormServer}
    : >"$home/bin/Tqconfig.dll"
    cp "$1"/* "$work/pkg/"
    sync
  }
fi

pkgsrc=$work/package-$MB-$FILES
if has run || has verify; then
  if [ ! -f "$pkgsrc/package.tag" ]; then
    make_package "$pkgsrc"
    (cd "$corpus" && zip -r -q -P "$PASS" "$pkgsrc/install.zip" .)
  fi
  make_package "$pkgsrc"
fi

if has run; then
  cat >"$work/native_pipeline.sh" <<'SH'
set -e
pkg=$1 home=$2 pass=$3
mkdir -p "$home/Temp"
for a in "$pkg"/*.zip; do n=$(basename "$a" .zip); unzip -q -o -P "$pass" "$a" -d "$home/Temp/$n"; done
for a in "$home"/Temp/install/*.zip; do n=$(basename "$a" .zip); unzip -q -o -P "$pass" "$a" -d "$home/Temp/$n"; done
for d in "$home"/Temp/*; do cp -r "$d" "$home/"; done
rm -rf "$home/Temp"; rm -f "$pkg"/*.zip
SH
  for r in $(seq 1 "$WINE_ROUNDS"); do
    fresh "$pkgsrc"
    (cd "$work/pkg" && measure run qel_inst "$r" wine "$(winpath "$work/pkg")\\qel_inst.exe")
    grep -c "Unzip Successful" "$work/pkg/qel_inst.trc" | sed 's/^/  archives unzipped by the run: /' >&2
    fresh "$pkgsrc"
    mkdir -p "$work/native-home"
    measure run native-pipeline "$r" bash "$work/native_pipeline.sh" "$work/pkg" "$work/native-home" "$PASS"
  done
  rm -rf "$work/pkg" "$work/native-home"
fi

if has verify; then
  # The same package three ways: as made by hand, with sha256sum's list of
  # every file (programs included), and run by the other checkout's build.
  rm -f "$pkgsrc/package.sha256"
  sumsrc=$work/package-sha256-$MB-$FILES
  rm -rf "$sumsrc"; mkdir -p "$sumsrc"; cp "$pkgsrc"/* "$sumsrc/"
  (cd "$sumsrc" && sha256sum -- * >../package.sha256.new && mv ../package.sha256.new package.sha256)
  if [ -n "$BASE" ]; then
    basesrc=$work/package-base-$MB-$FILES
    rm -rf "$basesrc"; mkdir -p "$basesrc"; cp "$pkgsrc"/* "$basesrc/"
    cp "$work/win-base/bin/qel_inst.exe" "$work/win-base/bin/DUNZIP32.DLL" "$work/win-base/bin/DZIP32.DLL" "$basesrc/"
  fi
  echo "verify: package of $(du -sb "$pkgsrc" | awk '{printf "%.1f", $1 / 1e6}') MB" >&2
  for r in $(seq 1 "$WINE_ROUNDS"); do
    for tool in base plain sha256; do
      case $tool in
        base) [ -n "$BASE" ] || continue; src=$basesrc; name=qel_inst-base ;;
        plain) src=$pkgsrc; name=qel_inst ;;
        sha256) src=$sumsrc; name=qel_inst-sha256 ;;
      esac
      fresh "$src"
      (cd "$work/pkg" && measure verify "$name" "$r" wine "$(winpath "$work/pkg")\\qel_inst.exe")
      if [ "$r" = 1 ]; then
        grep -c "Unzip Successful" "$work/pkg/qel_inst.trc" | sed "s/^/  archives unzipped by $name: /" >&2 || true
        ! grep -q "^Package check" "$work/pkg/qel_inst.trc" || echo "  PACKAGE CHECK FAILED: $name" >&2
      fi
    done
  done
  rm -rf "$work/pkg" "$sumsrc" "${basesrc:-$work/none}"
fi

if has deploy; then
  cat >"$work/native_deploy.sh" <<'SH'
set -e
pkg=$1 home=$2 pass=$3
mkdir -p "$home/Temp" "$home/bin"
for a in "$pkg"/*.zip; do n=$(basename "$a" .zip); unzip -q -o -P "$pass" "$a" -d "$home/Temp/$n"; done
for a in "$home"/Temp/install/*.zip; do n=$(basename "$a" .zip); unzip -q -o -P "$pass" "$a" -d "$home/Temp/$n"; done
cp -r "$home/Temp/qel_data/." "$home/bin/"
for d in "$home"/Temp/*; do [ "$(basename "$d")" = qel_data ] || cp -r "$d" "$home/"; done
rm -rf "$home/Temp"; rm -f "$pkg"/*.zip
SH
  for size in $DEPLOY_SIZES; do
    dmb=${size%%:*} dfiles=${size##*:}
    make_corpus "$dmb" "$dfiles"
    dcorpus=$work/corpus-$dmb-$dfiles
    dsrc=$work/package-deploy-$dmb-$dfiles
    if [ ! -f "$dsrc/package.tag" ]; then
      make_package "$dsrc"
      cp "$dcorpus.enc.zip" "$dsrc/qel_data.zip"
    fi
    make_package "$dsrc"
    case=deploy-$dmb-$dfiles
    echo -e "$case\t$(du -sb "$dcorpus" | awk '{printf "%.1f", $1 / 1e6}')\t$(unzip -Z1 "$dcorpus.enc.zip" | wc -l)" >>"$sizes"
    echo "deploy: $dmb MB in $dfiles files" >&2
    cat "$dsrc"/*.zip >/dev/null
    for r in $(seq 1 "$WINE_ROUNDS"); do
      fresh "$dsrc"
      (cd "$work/pkg" && measure "$case" qel_inst "$r" wine "$(winpath "$work/pkg")\\qel_inst.exe")
      if [ "$r" = 1 ]; then
        diff -rq "$dcorpus" "$home/bin" | grep -v "^Only in $home/bin" | sed 's/^/  DEPLOYED TREE DIFFERS: /' >&2 || true
        grep -c "^After copy" "$work/pkg/qel_inst.trc" | sed 's/^/  entries deployed into bin by the run: /' >&2 || true
      fi
      fresh "$dsrc"
      mkdir -p "$work/native-home"
      measure "$case" native-pipeline "$r" bash "$work/native_deploy.sh" "$work/pkg" "$work/native-home" "$PASS"
    done
  done
  rm -rf "$work/pkg" "$work/native-home"
fi

python3 - "$results" "$out_mb" "$members" "$sizes" <<'PY'
import collections, statistics, sys
rows = [l.rstrip("\n").split("\t") for l in open(sys.argv[1]) if l.strip()]
mb, members = float(sys.argv[2]), int(sys.argv[3])
own = {c: (float(m), int(n)) for c, m, n in (l.rstrip("\n").split("\t") for l in open(sys.argv[4]) if l.strip())}
by = collections.OrderedDict()
for case, tool, rnd, wall, kb in rows:
    by.setdefault(case, collections.OrderedDict()).setdefault(tool, {})[int(rnd)] = (float(wall), int(kb))
print("%d members, %.0f MB; medians of wall seconds" % (members, mb))
print("%-14s %-16s %5s %8s %8s %8s %9s  %s" % ("case", "tool", "runs", "wall", "MB/s", "peak MB", "us/member", "ratio"))
for case, tools in by.items():
    base = {"run": "native-pipeline", "floor-write": "cp", "floor-delete": "rm"}.get(case, "unzip")
    if case == "verify":
        base = "qel_inst-base" if "qel_inst-base" in tools else "qel_inst"
    if case.startswith("deploy"):
        base = "native-pipeline"
        print("%s: %.0f MB in %d members" % (case, own[case][0], own[case][1]))
    cmb, cmembers = own.get(case, (mb, members))
    for tool, runs in tools.items():
        w = statistics.median(v[0] for v in runs.values())
        rss = max(v[1] for v in runs.values()) / 1024
        ratio = ""
        if tool != base and base in tools:
            pairs = [runs[k][0] / tools[base][k][0] for k in runs if k in tools[base]]
            if pairs:
                ratio = "%.2f x %s" % (statistics.median(pairs), base)
        print("%-14s %-16s %5d %8.2f %8.1f %8.1f %9.0f  %s" % (case, tool, len(runs), w, cmb / w, rss,
                                                              w / cmembers * 1e6, ratio))
PY
