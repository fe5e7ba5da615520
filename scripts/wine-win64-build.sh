#!/usr/bin/env bash
# The stand-in for machines whose kernel cannot run 32-bit programs (wineboot of a win32 prefix
# fails with "Exec format error"): the same sources built for x86_64 Windows in build/win64,
# run by 64-bit Wine. The shipped DLL stays the i686 one of build/win32; this build exists only
# so that the Wine tests still exercise the binding, the Win32 backends and the scenarios.
# Usage: scripts/wine-win64-build.sh [target ...]   (no target: everything)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${FELIKS_WIN64_BUILD:-build/win64}

bash scripts/install-deps.sh --win64

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DFELIKS_BUILD_BENCH=OFF \
    -DCMAKE_SYSTEM_NAME=Windows -DCMAKE_SYSTEM_PROCESSOR=x86_64 \
    -DCMAKE_C_COMPILER=x86_64-w64-mingw32-gcc-posix \
    -DCMAKE_CXX_COMPILER=x86_64-w64-mingw32-g++-posix \
    -DCMAKE_RC_COMPILER=x86_64-w64-mingw32-windres \
    -DCMAKE_FIND_ROOT_PATH=/usr/x86_64-w64-mingw32 -DCMAKE_FIND_ROOT_PATH_MODE_PROGRAM=NEVER \
    -DCMAKE_FIND_ROOT_PATH_MODE_LIBRARY=ONLY -DCMAKE_FIND_ROOT_PATH_MODE_INCLUDE=ONLY \
    -DCMAKE_CROSSCOMPILING_EMULATOR=/usr/lib/wine/wine64 > /dev/null
fi
if [ $# -gt 0 ]; then
  cmake --build "$build" -j "$(nproc)" --target "$@"
else
  cmake --build "$build" -j "$(nproc)"
fi
