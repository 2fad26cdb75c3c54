#!/usr/bin/env bash
# Seed corpora of the fuzz targets, from the fixtures.  usage: make_seeds.sh OUTDIR ZIPFIXTURES
#   zip_reader/     the zip fixtures of at most 64 KiB (the hostile ones among them) and
#                   small Info-ZIP archives of the fixture tree without its large blob:
#                   plain, stored, with a pass phrase, streamed, ZIP64
#   zip_names/      every member name of those archives, one per file
#   zip_writer/     a few tree descriptions (see fuzz_zip_writer.cpp)
#   reg_rewrite/    the registry files of every form and those of the deployment tests
#   program_image/  the package check's stand-in programs, made with the mingw-w64
#                   cross compilers as tests/fixtures/programs makes them (a DLL,
#                   the installer, a 64-bit DLL), and the DLL signed by
#                   osslsigncode with a throw-away certificate; a bare "MZ" file
#                   where those tools are missing
#   text_lines/, scrambled_ini/   the seeds kept beside this script
set -euo pipefail
out=$1
zips=$2
here=$(cd "$(dirname "$0")" && pwd)
fixtures=$here/../fixtures
rm -rf "$out"
mkdir -p "$out"/{zip_reader,zip_names,zip_writer,reg_rewrite,text_lines,scrambled_ini,program_image}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

find "$zips" -maxdepth 1 -name '*.zip' -size -65k -exec cp {} "$out/zip_reader/" \;
cp -a "$zips/pkg" "$work/tree"
rm -f "$work/tree/sub/deep/blob.bin"
(cd "$work/tree" && zip -r -q -X "$out/zip_reader/small_plain.zip" .)
(cd "$work/tree" && zip -r -q -X -0 "$out/zip_reader/small_stored.zip" .)
(cd "$work/tree" && zip -r -q -X -P qw_mpf "$out/zip_reader/small_pass.zip" .)
(cd "$work/tree" && zip -q -X -P qw_mpf - top.txt sub/a.txt empty.txt | cat > "$out/zip_reader/small_stream.zip")
(cd "$work/tree" && zip -r -q -X -fz "$out/zip_reader/small_zip64.zip" .)

python3 - "$out/zip_reader" "$out/zip_names" <<'PY'
import os, struct, sys
# Names straight from the central-directory records, so that damaged archives
# give theirs too.
seen = set()
for archive in sorted(os.listdir(sys.argv[1])):
    data = open(os.path.join(sys.argv[1], archive), "rb").read()
    at = data.find(b"PK\x01\x02")
    while at >= 0 and at + 46 <= len(data):
        length = struct.unpack_from("<H", data, at + 28)[0]
        name = data[at + 46:at + 46 + length]
        if name and name not in seen:
            seen.add(name)
            with open(os.path.join(sys.argv[2], "name%03d" % len(seen)), "wb") as f:
                f.write(name)
        at = data.find(b"PK\x01\x02", at + 4)
PY

python3 - "$out/zip_writer" <<'PY'
import os, sys
def item(kind, name, piece=b"", repeats=0):
    body = bytes([kind, len(name) - 1]) + name
    return body if kind & 1 else body + bytes([len(piece)]) + piece + bytes([repeats])
seeds = {
    # level 6, no pass phrase: a file, a folder with a file, an empty folder
    "tree": bytes([0x07]) + item(0, b"top.txt", b"top level file\r\n", 0) + item(1, b"sub")
            + item(2, b"a.txt", b"line of a compressible text\n", 40) + item(1, b"empty dir"),
    # stored, with a pass phrase
    "pass": bytes([0x11, 5]) + b"qw_mpf" + item(0, b"read me.txt", b"blanks\n", 0),
    # names the writer must refuse
    "refused": bytes([0x07]) + item(0, b"a:b", b"x", 0) + item(0, b"CON.txt", b"y", 0),
}
for name, data in seeds.items():
    open(os.path.join(sys.argv[1], name), "wb").write(data)
PY

python3 "$fixtures/regforms/make_reg_forms.py" "$out/reg_rewrite"
cp "$fixtures"/deploy/*.reg "$out/reg_rewrite/"
root=$here/../..
seeds=$out/program_image
printf 'MZ' > "$seeds/bare_mz"
if command -v i686-w64-mingw32-gcc >/dev/null && command -v x86_64-w64-mingw32-gcc >/dev/null; then
  mkdir -p "$work/version"
  sed -e 's/@QEL_VERSION@/1.0.0/' -e 's/@QEL_VERSION_[A-Z]*@/1/g' "$root/cmake/version_info.rci.in" \
    > "$work/version/version_info.rci"
  stand_in() {  # stand_in SEED ARCH SCRIPT [DEF]
    local seed=$1 arch=$2 script=$3 def=${4:-}
    "$arch-w64-mingw32-windres" -I"$work/version" -I"$(dirname "$script")" -i "$script" -o "$work/$seed.res.o"
    if [ -n "$def" ]; then
      "$arch-w64-mingw32-gcc" -O1 -s -shared -DQEL_STAND_IN_LIBRARY -o "$seeds/$seed" \
        "$root/tests/fixtures/programs/stand_in.c" "$def" "$work/$seed.res.o"
    else
      "$arch-w64-mingw32-gcc" -O1 -s -o "$seeds/$seed" "$root/tests/fixtures/programs/stand_in.c" "$work/$seed.res.o"
    fi
  }
  stand_in dunzip32.dll i686 "$root/ziplib/dunzip32.rc" "$root/ziplib/dunzip32.def"
  stand_in qel_inst.exe i686 "$root/app/qel_inst.rc"
  stand_in dzip32_x64.dll x86_64 "$root/ziplib/dzip32.rc" "$root/ziplib/dzip32.def"
  if command -v osslsigncode >/dev/null && command -v openssl >/dev/null; then
    openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Qel Fuzz Seed" \
      -keyout "$work/seed.key" -out "$work/seed.pem" >/dev/null 2>&1
    osslsigncode sign -certs "$work/seed.pem" -key "$work/seed.key" -h sha256 \
      -in "$seeds/dunzip32.dll" -out "$seeds/dunzip32_signed.dll" >/dev/null
  fi
fi
cp "$here"/seeds/text_lines/* "$out/text_lines/"
cp "$here"/seeds/scrambled_ini/* "$out/scrambled_ini/"
touch "$out/stamp"
