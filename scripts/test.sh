#!/usr/bin/env bash
# The whole test run: installs what is missing, then builds and tests every configuration.
#   1. native build + all tests            (preset linux)
#   2. AddressSanitizer/UBSan build + tests (preset asan)
#   3. Windows i686 cross-build of everything portable, the DLL included (preset win32)
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

jobs=$(nproc)
run() { echo; echo "=== $*"; "$@"; }

run cmake --preset linux
run cmake --build --preset linux -j "$jobs"
run ctest --preset linux -j "$jobs"

run cmake --preset asan
run cmake --build --preset asan -j "$jobs"
run ctest --preset asan -j "$jobs"

run cmake --preset win32
run cmake --build --preset win32 -j "$jobs"

echo
echo "All test stages passed."
