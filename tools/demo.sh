#!/usr/bin/env bash
# Demonstration: builds the installer (Windows) and the package builder qel_pack
# (native), makes the upgrade package with `qel_pack build` from the staging tree
# tools/demo/staging, checks it with `qel_pack check` and with the release gate
# `qel_pack check --strict --allow tools/demo/registry-allow.txt`, lays out a main
# installation in a Wine prefix of its own, runs qel_inst.exe there and shows its
# console output, its install trace and what it changed: the files of the home
# folder and the Trilogy folders, the registry values, the COM registrations,
# LocalTag.dat and the runs of the stand-ins for programs Wine lacks. It then runs
# the same package quietly on a second prefix, as a deployment tool would
# (/quiet /pricingmodel:1 /log:... /result:...), and prints its result file.
# QEL_BUILD_DIR chooses the Windows build tree (default build/win),
# QEL_NATIVE_BUILD_DIR the native one (default build/native). Ends with exit
# code 0 when the package checked sound, passed the gate and both runs
# completed (exit code 0).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${QEL_BUILD_DIR:-build/win}
native=${QEL_NATIVE_BUILD_DIR:-build/native}
pass=${QEL_DEMO_PASS:-demo pass phrase}
bash tools/setup.sh
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null
cmake -S . -B "$native" -DCMAKE_BUILD_TYPE=Release -DQEL_WINDOWS_BIN_DIR="$root/$build/bin" >/dev/null
cmake --build "$native" -j "$(nproc)" --target qel_pack >/dev/null
qel_pack=$root/$native/bin/qel_pack
fixtures=$root/$build/fixtures

. tools/wine-env.sh
export QEL_NO_DISPLAY=1   # unattended: message boxes do not wait without a display
unset DISPLAY
trap wine_down EXIT
prefix=$root/$build/demo/wineprefix
mkdir -p "$(dirname "$prefix")"
wine_up "$prefix"
drive=$prefix/drive_c

# The staging tree: the text content of tools/demo/staging and, from the build,
# what has to be real for Wine's peers: the prerequisite MSIs (wixl), the COM
# servers of the install archive, the VC10 runtime installer's stand-in, and for
# the runtime components COM servers that log their registration, a type
# library (widl) and stand-ins for engsrv.exe and DUDudazuDod.exe.
staging=$root/$build/demo/staging
rm -rf "$staging"
cp -r tools/demo/staging "$staging"
cp "$fixtures/deploy/"{msxml.msi,soapsdk.msi,tqconfig.dll,kvrprcimpexp.dll,kvrsoapheaderhandler.dll} "$staging/install/"
cp "$fixtures/standins/vcredist_x86.exe" "$staging/install/"
cp "$fixtures/register/standins/engsrv.exe" "$staging/engsvr/"
cp "$fixtures/register/control_new.dll" "$staging/engsvr/Engine.ocx"
cp "$fixtures/register/sbengine.tlb" "$staging/lib/"
cp "$fixtures/register/wizard_new.dll" "$staging/lib/sbwiz32.dll"
cp "$fixtures/register/server_new.dll" "$staging/scbkbone/Backbone.dll"
cp "$fixtures/register/standins/DUDudazuDod.exe" "$staging/sbwizsrv/"

# The main installation in the current prefix ($drive): registry values, the
# home folder with its bin folder and configuration library, and the runtime
# libraries of the system folder; the Trilogy runtime's folders (no Trilogy keys:
# the default folders), with the old SCBackbone server registered, as an earlier
# installation left it; and the programs Wine lacks, as stand-ins that log their
# runs: the price-list loader in the installation's bin folder, where the
# application keeps it (it is not part of the package), and regasm at the .NET
# Framework's place.
home_win='C:\Qel Apps\Qel Configurator Home'
lay_out_main_installation() {
  home="$drive/Qel Apps/Qel Configurator Home"
  rm -rf "$drive/Qel Apps" "$drive/Upgrade Kit" "$drive/temp" "$drive/Trilogy" "$drive/Qel Loader" \
         "$drive/Demo Logs" "$drive/Deploy Logs"
  mkdir -p "$home/"{bin,debug,install}
  # Model folders of an earlier installation: a current product line and two that
  # are gone (the run removes them).
  mkdir -p "$home/config/"{QRS,TAN,KVR_PXL}
  echo "older QRS model" > "$home/config/QRS/qrs.mdl"
  echo "model of a product line that is gone" > "$home/config/TAN/tan.mdl"
  echo "PX model in its old folder" > "$home/config/KVR_PXL/px.mdl"
  : > "$home/bin/Tqconfig.dll"
  wine reg add 'HKLM\Software\QelConfigurator\CfgApp\Application' /v home_path /d "$home_win" /f >/dev/null
  wine reg add 'HKLM\Software\QelConfigurator\CfgApp\Application' /v Server /d QEL /f >/dev/null
  for lib in msvcrt40.dll msvcp50.dll msvcp60.dll mfc42.dll msvbvm50.dll msvbvm60.dll msjet40.dll; do
    [ -e "$drive/windows/system32/$lib" ] || echo "runtime library placeholder" > "$drive/windows/system32/$lib"
  done
  mkdir -p "$drive/Trilogy/"{Lib,engsvr,SCBackbone,SCDiagramServer,SCFormServer}
  mkdir -p "$drive/Demo Logs"
  cp "$fixtures/register/server_old.dll" "$drive/Trilogy/SCBackbone/Backbone.dll"
  wine regsvr32 /s 'C:\Trilogy\SCBackbone\Backbone.dll' </dev/null >/dev/null 2>&1
  mkdir -p "$drive/windows/Microsoft.NET/Framework/v2.0.50727"
  cp "$fixtures/standins/qeldownload.exe" "$home/bin/"
  cp "$fixtures/register/standins/regasm.exe" "$drive/windows/Microsoft.NET/Framework/v2.0.50727/"
}
export QEL_REGISTRATION_LOG='C:\Demo Logs\registrations.log'
export QEL_STANDIN_LOG='C:\Demo Logs\programs.log'
lay_out_main_installation

pkg="$drive/Upgrade Kit"
echo "=== qel_pack build $staging \"C:\\Upgrade Kit\" (pass phrase on standard input)"
printf '%s\n' "$pass" | "$qel_pack" build --programs "$root/$build/bin" "$staging" "$pkg"
echo "=== qel_pack check \"C:\\Upgrade Kit\""
set +e
"$qel_pack" check "$pkg"
check=$?
echo "=== qel_pack check --strict --allow tools/demo/registry-allow.txt \"C:\\Upgrade Kit\" (the release gate: its FAIL lines and its verdict)"
"$qel_pack" check --strict --allow tools/demo/registry-allow.txt "$pkg" > "$root/$build/demo/gate.txt"
gate=$?
grep -E '^(FAIL|check:)' "$root/$build/demo/gate.txt"
set -e

# The same package for the quiet run on a second machine (a clean run deletes
# the package's archives).
pkg_copy=$root/$build/demo/package
rm -rf "$pkg_copy"
cp -r "$pkg" "$pkg_copy"
echo "=== sha256sum -c package.sha256 in the copy, as an administrator checks a copied package"
(cd "$pkg_copy" && sha256sum -c package.sha256)

# What was there before the run, to show what it changed.
snapshot() { (cd "$drive" && find "Qel Apps" Trilogy -type f -printf '%p\t%s\t%T@\n' | sort); }
before=$(snapshot)

echo "=== console of: wine \"C:\\Upgrade Kit\\qel_inst.exe\""
set +e
(cd "$pkg" && wine 'C:\Upgrade Kit\qel_inst.exe' </dev/null)
code=$?
set -e
echo "=== exit code: $code"
echo "=== install trace C:\\Upgrade Kit\\qel_inst.trc"
tr -d '\r' < "$pkg/qel_inst.trc"
echo "=== files the run changed in the home folder and C:\\Trilogy (+ new, ~ replaced, - removed)"
after=$(snapshot)
awk -F '\t' 'NR == FNR { old[$1] = $2 FS $3; next }
             { seen[$1] = 1; if (!($1 in old)) print "+ " $1; else if (old[$1] != $2 FS $3) print "~ " $1 }
             END { for (p in old) if (!(p in seen)) print "- " p }' \
  <(echo "$before") <(echo "$after") | sort -k 2
echo "=== the package folder after the run (a clean run deletes its archives)"
ls "$pkg"
echo "=== deployment records: $home_win\\install\\LocalTag.dat"
tr -d '\r' < "$home/install/LocalTag.dat" || true
echo "=== registry: HKLM\\Software\\QelConfigurator"
wine reg query 'HKLM\Software\QelConfigurator' /s 2>/dev/null | tr -d '\r' || true
echo "=== registry: the MSI packages' markers (ZQWebServiceClient.reg merged into HKLM\\Software\\QelConfigurator above)"
wine reg query 'HKLM\Software\QelDeployFixture' /s 2>/dev/null | tr -d '\r' || true
echo "=== registry: the price-list files of npl.reg and apl.reg (loader lines pointed at the home folder)"
for key in 'HKCR\QelNplFile\shell\open\command' 'HKCR\QelAplFile\shell\open\command'; do
  wine reg query "$key" /ve 2>/dev/null | tr -d '\r' | grep -v '^$' || true
done
echo "=== COM servers and the type library registered by the run"
for server in 'tqconfig.dll {1DA56BDB-1FD0-4737-BFF3-5EE4C1BF9DE1}' \
              'kvrprcimpexp.dll {6EDB3D4D-247E-41DA-8C3A-646C8F96C561}' \
              'kvrsoapheaderhandler.dll {2F0D5F82-5DC9-4C72-984A-11E5D2EE0F51}' \
              'Engine.ocx {8E4B2D71-0A9C-4F36-B5E2-1C7D3A6F9B20}' \
              'sbwiz32.dll {5D17E9A3-2B4C-4E81-9F06-A3B8C2D1E4F7}' \
              'Backbone.dll {3C9A1F52-6E0B-4D27-8A41-7F2C5B9E1D03}'; do
  path=$(wine reg query "HKCR\\CLSID\\${server#* }\\InprocServer32" /ve 2>/dev/null | tr -d '\r' |
         sed -n 's/.*REG_SZ[[:space:]]*//p')
  echo "${server% *}: ${path:-not registered}"
done
path=$(wine reg query 'HKCR\TypeLib\{6B1E3C2A-94D7-4F0B-A1C5-3E7D2B9F8A61}\1.0\0\win32' /ve 2>/dev/null |
       tr -d '\r' | sed -n 's/.*REG_SZ[[:space:]]*//p')
echo "sbengine.tlb: ${path:-not registered}"
echo "=== registrations logged by the COM servers and the registration stand-ins"
tr -d '\r' < "$drive/Demo Logs/registrations.log" || true
echo "=== runs of the stand-ins for the VC10 runtime installer and the price-list loader"
tr -d '\r' < "$drive/Demo Logs/programs.log" || true

# The same package on a second machine, run as a deployment tool runs it: quiet,
# the pricing model given, the trace copied and a result file written, at paths
# with blanks.
wine_down
prefix=$root/$build/demo/wineprefix2
mkdir -p "$(dirname "$prefix")"
wine_up "$prefix"
drive=$prefix/drive_c
lay_out_main_installation
cp -r "$pkg_copy" "$drive/Upgrade Kit"
mkdir -p "$drive/Deploy Logs"
echo "=== a second machine: wine \"C:\\Upgrade Kit\\qel_inst.exe\" /quiet /pricingmodel:1" \
     "\"/log:C:\\Deploy Logs\\qel_inst.trc\" \"/result:C:\\Deploy Logs\\qel_result.ini\""
set +e
(cd "$drive/Upgrade Kit" && wine 'C:\Upgrade Kit\qel_inst.exe' /quiet /pricingmodel:1 \
   '/log:C:\Deploy Logs\qel_inst.trc' '/result:C:\Deploy Logs\qel_result.ini' </dev/null >/dev/null)
quiet_code=$?
set -e
echo "=== exit code: $quiet_code"
echo "=== result file C:\\Deploy Logs\\qel_result.ini"
tr -d '\r' < "$drive/Deploy Logs/qel_result.ini" || true
echo "=== the trace copy C:\\Deploy Logs\\qel_inst.trc, its last entries"
tr -d '\r' < "$drive/Deploy Logs/qel_inst.trc" | tail -n 8 || true
echo "=== registry: the pricing model stored"
wine reg query 'HKCU\Software\QelConfigurator\CfgApp\Options' /v 'Pricing Model' 2>/dev/null | tr -d '\r' |
  grep -v '^$' || true

if [ "$check" -ne 0 ] || [ "$gate" -ne 0 ] || [ "$code" -ne 0 ] || [ "$quiet_code" -ne 0 ]; then
  echo "demo: the package check ended with $check, the gate with $gate, the run with $code and the quiet run with $quiet_code" >&2
  exit 1
fi
