# The machine the run benchmarks install on, in the Wine prefix in use: the
# registry values of a main installation at C:\Qel Apps\Qel Configurator Home
# and placeholders for the runtime libraries the prerequisites check looks
# for. Sets `drive` and `home`. Sourced by run_bench.sh and rerun_bench.sh.
lay_out_bench_machine() {
  drive=$WINEPREFIX/drive_c
  home="$drive/Qel Apps/Qel Configurator Home"
  wine reg add 'HKLM\Software\QelConfigurator\CfgApp\Application' /v home_path \
    /d 'C:\Qel Apps\Qel Configurator Home' /f >/dev/null 2>&1
  wine reg add 'HKLM\Software\QelConfigurator\CfgApp\Application' /v Server /d QEL /f >/dev/null 2>&1
  local lib
  for lib in msvcrt40.dll msvcp50.dll msvcp60.dll mfc42.dll msvbvm50.dll msvbvm60.dll msjet40.dll; do
    [ -e "$drive/windows/system32/$lib" ] || echo "runtime library placeholder" >"$drive/windows/system32/$lib"
  done
}
