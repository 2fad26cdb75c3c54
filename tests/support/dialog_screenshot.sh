#!/usr/bin/env bash
# Takes the picture of the pricing-model dialog that the README shows: the UI
# test that shows the dialog saves it as the screen has it (a BMP beside the
# test program), and this script turns that into a PNG. It runs in a Wine
# prefix of its own in which Wine draws the title bars itself, since Xvfb has no
# window manager to draw them.
# usage: tests/support/dialog_screenshot.sh [build dir, default build/win] [png, default docs/pricing_model_dialog.png]
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
build=${1:-build/win}
png=${2:-docs/pricing_model_dialog.png}
[ -x "$build/bin/ui_tests.exe" ] || { echo "no $build/bin/ui_tests.exe: build first" >&2; exit 1; }

. tools/wine-env.sh
trap wine_down EXIT
mkdir -p "$root/$build/screenshot"
wine_up "$root/$build/screenshot/wineprefix"
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1

bmp=$build/bin/pricing_model_dialog.bmp
rm -f "$bmp"
wine "$build/bin/ui_tests.exe" --gtest_filter=PricingDialogTest.ShownAsItsTemplateSays </dev/null >/dev/null
mkdir -p "$(dirname "$png")"
python3 - "$bmp" "$png" <<'PY'
import struct, sys, zlib
bmp, png = sys.argv[1], sys.argv[2]
data = open(bmp, "rb").read()
offset = struct.unpack_from("<I", data, 10)[0]
width, height = struct.unpack_from("<ii", data, 18)
assert struct.unpack_from("<H", data, 28)[0] == 24, "24-bit BMP expected"
row = (width * 3 + 3) // 4 * 4
rows = []
for y in range(abs(height)):
    source = height - 1 - y if height > 0 else y  # BMP rows run bottom-up
    line = data[offset + source * row: offset + source * row + width * 3]
    rgb = bytearray(width * 3)
    rgb[0::3], rgb[1::3], rgb[2::3] = line[2::3], line[1::3], line[0::3]
    rows.append(b"\0" + bytes(rgb))
def chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
header = struct.pack(">IIBBBBB", width, abs(height), 8, 2, 0, 0, 0)
with open(png, "wb") as out:
    out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
              chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b""))
print(f"{png}: {width} x {abs(height)}")
PY
