#!/usr/bin/env bash
# Sets up the machine, builds everything (Windows cross build and the native
# build of the portable pieces) and runs all tests with CTest.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
bash tools/setup.sh

jobs=$(nproc)
cmake -S . -B build/native -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/native -j "$jobs"
cmake -S . -B build/win -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/win -j "$jobs"

. tools/wine-env.sh
trap wine_down EXIT
status=0
(cd build/native && ctest --output-on-failure) || status=1
wine_up "$root/build/win/wineprefix"
wine build/win/bin/display_warmup.exe </dev/null >/dev/null 2>&1 || true
(cd build/win && ctest --output-on-failure) || status=1
exit $status
