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

python3 - "$work/staging" "$size_mb" <<'EOF'
import os, random, sys
root, size_mb = sys.argv[1], int(sys.argv[2])
scale = size_mb / 321.0
rng = random.Random(14)
words = [bytes(rng.choice(b"abcdefghijklmnopqrstuvwxyz") for _ in range(rng.randint(2, 9)))
         for _ in range(4000)]
def text(n):
    out = bytearray()
    while len(out) < n:
        out += b" ".join(rng.choice(words) for _ in range(12)) + b"\r\n"
    return bytes(out[:n])
def put(path, n, noise):
    full = os.path.join(root, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "wb") as f:
        f.write(rng.randbytes(n) if noise else text(n))
def many(folder, count, each, stem):
    for i in range(max(1, int(count * scale))):
        put("%s/%s%04d.dat" % (folder, stem, i), each, i % 2 == 0)
MB = 1024 * 1024
put("install/QEL.MDB", int(40 * MB * scale), True)
put("install/qelframework.dll", int(8 * MB * scale), True)
put("install/cfgapp/cfgapp.exe", int(12 * MB * scale), True)
put("install/plstadmn/plstadmn.exe", int(6 * MB * scale), True)
put("install/tesmarq/tesmarq.bmp", int(2 * MB * scale), False)
many("install/help", 200, 100 * 1024, "page")
many("install/KVRHELP", 300, 60 * 1024, "topic")
many("qel_data/tables", 2000, 20 * 1024, "rates")
for m in ("QRS", "QRS2", "PX", "VANTA", "BELLUM", "CORVEX", "DRAVIN", "ELTRA"):
    many("model/%s/parts" % m, 150, 64 * 1024, "part")
many("support", 50, 200 * 1024, "support")
for a in ("engsvr", "lib", "scbkbone", "scdgmsvr", "scfrmsvr", "sbwizsrv"):
    many(a, 12, 1 * MB, a)
many("plist_data/npl", 40, 256 * 1024, "npl")
many("plist_data/apl", 40, 256 * 1024, "apl")
with open(os.path.join(root, "manifest.ini"), "w") as f:
    f.write("[install]\n* = 5.2.0\n[qel_data]\n* = 5.2.0\n[model]\n* = 5.2.0\n[lib]\n* = 3.2.1\n")
EOF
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
