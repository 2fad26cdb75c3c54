#!/usr/bin/env bash
# Demonstration: builds the installer, lays out a main installation and an
# upgrade package in a Wine prefix of its own, runs qel_inst.exe there and shows
# its console output and its install trace.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
bash tools/setup.sh
cmake -S . -B build/win -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/win -j "$(nproc)" >/dev/null

. tools/wine-env.sh
export QEL_NO_DISPLAY=1   # unattended: message boxes do not wait without a display
unset DISPLAY
trap wine_down EXIT
prefix=$root/build/demo/wineprefix
mkdir -p "$(dirname "$prefix")"
wine_up "$prefix"
drive=$prefix/drive_c

# The main installation: registry values, the home folder with its bin folder and
# configuration library, and the runtime libraries of the system folder.
home_win='C:\Qel Apps\Qel Configurator Home'
rm -rf "$drive/Qel Apps" "$drive/Upgrade Kit" "$drive/temp"
mkdir -p "$drive/Qel Apps/Qel Configurator Home/"{bin,debug,install}
: > "$drive/Qel Apps/Qel Configurator Home/bin/Tqconfig.dll"
wine reg add 'HKLM\Software\QelConfigurator\CfgApp\Application' /v home_path /d "$home_win" /f >/dev/null
wine reg add 'HKLM\Software\QelConfigurator\CfgApp\Application' /v Server /d QEL /f >/dev/null
for lib in msvcrt40.dll msvcp50.dll msvcp60.dll mfc42.dll msvbvm50.dll msvbvm60.dll msjet40.dll; do
  [ -e "$drive/windows/system32/$lib" ] || echo "runtime library placeholder" > "$drive/windows/system32/$lib"
done

# The upgrade package: the program, its libraries and settings, package.tag and
# the archives, made by Info-ZIP zip with the packages' pass phrase.
pkg="$drive/Upgrade Kit"
mkdir -p "$pkg"
cp build/win/bin/qel_inst.exe "$pkg/"
for f in build/win/bin/DUNZIP32.DLL build/win/bin/DZIP32.DLL build/win/fixtures/qel_inst.dat; do
  [ -e "$f" ] && cp "$f" "$pkg/"
done
bash tools/demo/make-package.sh "$pkg"

echo "=== console of: wine \"C:\\Upgrade Kit\\qel_inst.exe\""
set +e
(cd "$pkg" && wine 'C:\Upgrade Kit\qel_inst.exe' </dev/null)
code=$?
set -e
echo "=== exit code: $code"
echo "=== install trace C:\\Upgrade Kit\\qel_inst.trc"
tr -d '\r' < "$pkg/qel_inst.trc"
echo "=== home folder after the run"
(cd "$drive/Qel Apps/Qel Configurator Home" && find . -type f | sort)
echo "=== deployment records: $home_win\\install\\LocalTag.dat"
tr -d '\r' < "$drive/Qel Apps/Qel Configurator Home/install/LocalTag.dat" || true
echo "=== registry: HKLM\\Software\\QelConfigurator"
wine reg query 'HKLM\Software\QelConfigurator' /s 2>/dev/null | tr -d '\r' || true
