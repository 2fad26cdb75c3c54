#!/usr/bin/env bash
# Demonstration: builds the installer, lays out a main installation and an
# upgrade package in a Wine prefix of its own, runs qel_inst.exe there and shows
# its console output, its install trace and what it put in place: the home
# folder, the model folders, the Trilogy Lib folder, the price-list loader's runs
# and the deployment records.
# QEL_BUILD_DIR chooses the build tree (default build/win).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${QEL_BUILD_DIR:-build/win}
bash tools/setup.sh
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null

. tools/wine-env.sh
export QEL_NO_DISPLAY=1   # unattended: message boxes do not wait without a display
unset DISPLAY
trap wine_down EXIT
prefix=$root/$build/demo/wineprefix
mkdir -p "$(dirname "$prefix")"
wine_up "$prefix"
drive=$prefix/drive_c

# The main installation: registry values, the home folder with its bin folder and
# configuration library, and the runtime libraries of the system folder.
home_win='C:\Qel Apps\Qel Configurator Home'
rm -rf "$drive/Qel Apps" "$drive/Upgrade Kit" "$drive/temp" "$drive/Trilogy" "$drive/Qel Loader"
mkdir -p "$drive/Qel Apps/Qel Configurator Home/"{bin,debug,install}
# Model folders of an earlier installation: a current product line and one that
# is gone (the run removes it).
mkdir -p "$drive/Qel Apps/Qel Configurator Home/config/"{QRS,TAN}
echo "older QRS model" > "$drive/Qel Apps/Qel Configurator Home/config/QRS/qrs.mdl"
echo "model of a product line that is gone" > "$drive/Qel Apps/Qel Configurator Home/config/TAN/tan.mdl"
# The Trilogy runtime's folders (no Trilogy keys: the default folders), among
# them the Lib folder that receives the support files.
mkdir -p "$drive/Trilogy/"{Lib,engsvr,SCBackbone,SCDiagramServer,SCFormServer,dududazudod}
# The application's price-list loader is not part of the package; a stand-in
# that logs its runs sits in a folder on PATH.
mkdir -p "$drive/Qel Loader"
cp "$build/fixtures/standins/qeldownload.exe" "$drive/Qel Loader/"
export WINEPATH='C:\Qel Loader' QEL_STANDIN_LOG='C:\Qel Loader\runs.log'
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
cp "$build/bin/qel_inst.exe" "$pkg/"
for f in "$build/bin/DUNZIP32.DLL" "$build/bin/DZIP32.DLL" "$build/fixtures/qel_inst.dat"; do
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
echo "=== home folder after the run (bin, config with its model folders, data\\Ref\\template)"
(cd "$drive/Qel Apps/Qel Configurator Home" && find . -type f | sort)
echo "=== Trilogy Lib folder C:\\Trilogy\\Lib"
(cd "$drive/Trilogy/Lib" && find . -type f | sort)
echo "=== price-list loader runs (stand-in log C:\\Qel Loader\\runs.log)"
tr -d '\r' < "$drive/Qel Loader/runs.log" || true
echo "=== deployment records: $home_win\\install\\LocalTag.dat"
tr -d '\r' < "$drive/Qel Apps/Qel Configurator Home/install/LocalTag.dat" || true
echo "=== registry: HKLM\\Software\\QelConfigurator"
wine reg query 'HKLM\Software\QelConfigurator' /s 2>/dev/null | tr -d '\r' || true
