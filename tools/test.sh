#!/usr/bin/env bash
# Sets up the machine, builds everything (Windows cross build, the native build
# of the portable pieces and its fuzz build) and runs all tests with CTest: the
# short fuzz runs (label "fuzz", about 30 s for all targets side by side) come
# after the native tests. QEL_SKIP_FUZZ=1 leaves the fuzz build and runs out.
# The Windows ctest runs every label, "slow" (processes ended from outside)
# included.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
bash tools/setup.sh

jobs=$(nproc)
cmake -S . -B build/native -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/native -j "$jobs"
cmake -S . -B build/win -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/win -j "$jobs"
skip_fuzz=${QEL_SKIP_FUZZ:-0}
if [ "$skip_fuzz" != 1 ]; then
  cmake -S . -B build/fuzz -DQEL_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 >/dev/null
  cmake --build build/fuzz -j "$jobs"
fi

. tools/wine-env.sh
trap wine_down EXIT
status=0
(cd build/native && ctest --output-on-failure) || status=1
if [ "$skip_fuzz" != 1 ]; then
  (cd build/fuzz && ctest -L fuzz -j 6 --output-on-failure) || status=1
fi
wine_up "$root/build/win/wineprefix"
wine build/win/bin/display_warmup.exe </dev/null >/dev/null 2>&1 || true
(cd build/win && ctest --output-on-failure) || status=1
exit $status
