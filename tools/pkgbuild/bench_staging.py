# The benchmarks' staging tree (not part of the tests): about SIZE_MB MB in
# every archive's folder, half of the bytes incompressible and half text-like,
# in some 3,600 files from 20 KB to 37 MB, with the manifest that tags them.
# Deterministic: the same tree for the same size.
#   python3 tools/pkgbuild/bench_staging.py STAGING_DIR SIZE_MB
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
