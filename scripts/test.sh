#!/usr/bin/env bash
# The whole test run: installs what is missing, then builds and tests every configuration.
#   1. native build + all tests            (preset linux)
#   2. AddressSanitizer/UBSan build + tests (preset asan)
#   3. the libFuzzer targets (preset fuzz), each run for 20 s from its seed corpus
#   4. Windows i686 cross-build of everything portable, the DLL and its installers included
#      (preset win32), and a check of the DLL's exports and version resource
#   5. under Wine: the Windows build's unit tests, then the acceptance scenarios (VBScript
#      through IDispatch, COM port linked to the emulator, and once on the virtual register
#      switched on by the setting VirtualDevice), the installers (install, create by ProgID, uninstall), then the settings windows
#      driven by a test program in a virtual X server. Where the kernel cannot run 32-bit
#      programs, these run on an x86_64 build of the same sources under 64-bit Wine.
#   6. the shipped i686 DLL under 32-bit Wine: registration and every acceptance scenario (among
#      them smoke: ProgID, a receipt and the X report on the emulator, a wrapped native
#      component), through qemu-user where the kernel cannot start 32-bit programs
#      (scripts/wine32-emulated.sh, some 10 minutes on a loaded 2-core machine), else directly.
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

run bash scripts/fuzz-short.sh

run cmake --preset win32
run cmake --build --preset win32 -j "$jobs"
run ctest --test-dir build/win32 -R win32_dll_check --output-on-failure

run bash scripts/install-deps.sh --wine
run bash scripts/wine-unit-tests.sh
run bash tests/wine/run.sh
run bash tests/wine/msi.sh
run bash tests/wine/gui.sh
# Emulated 32-bit Wine now and then stalls or loses a process for reasons of its own (the same
# scenarios passed natively above); a failed emulated run is tried once more on a fresh prefix,
# and a second failure fails the run.
if ! run bash scripts/wine32-emulated.sh bash tests/wine/run.sh; then
  echo "WARNING: the emulated 32-bit Wine stage failed; trying it once more on a fresh prefix"
  run bash scripts/wine32-emulated.sh bash tests/wine/run.sh
fi

echo
echo "All test stages passed."
