#!/usr/bin/env bash
# Runs the unit tests of the Windows build under Wine: the portable tests built for i686
# (core, framework, device, templates, ...) and the binding's win32_tests, so the Windows
# backends (serial port, XML reader, code pages, dates, locale) are tested on the platform
# they serve. ctest runs every test program through Wine (CMAKE_CROSSCOMPILING_EMULATOR).
#
# Usage: scripts/wine-unit-tests.sh [extra ctest arguments]
# Environment: FELIKS_WINE_BUILD (default build/win32, configured with the win32 preset when
# missing), FELIKS_WINE_ARCH (win32, or win64 for an x86_64 build), FELIKS_WINE_FALLBACK (1,
# the default: where 32-bit programs cannot run, build and test build/win64 instead; 0: skip).
# Exits 0 with a SKIP line when Wine cannot run programs here.
set -uo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${FELIKS_WINE_BUILD:-$root/build/win32}
arch=${FELIKS_WINE_ARCH:-win32}

skip() {
  echo "SKIP wine unit tests: $*"
  exit 0
}

if ! command -v wine > /dev/null 2>&1; then
  bash scripts/install-deps.sh --wine || skip "wine could not be installed here"
  command -v wine > /dev/null 2>&1 || skip "wine could not be installed here"
fi
wine_bin=$(command -v wine)
if [ "$arch" = win64 ]; then
  [ -x /usr/lib/wine/wine64 ] || skip "64-bit wine (package wine64) is not installed"
  wine_bin=/usr/lib/wine/wine64
fi

work=$(mktemp -d /tmp/feliks-wine-unit.XXXXXX)
cleanup() {
  WINEPREFIX=$work/prefix timeout 30 wineserver -k > /dev/null 2>&1
  rm -rf "$work"
}
trap cleanup EXIT
export WINEPREFIX=$work/prefix WINEARCH=$arch WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export DISPLAY=

started=$(date +%s)
# Wine output goes to files: its helper processes keep inherited pipes open.
if ! timeout 300 "$wine_bin" wineboot -i > "$work/wineboot.log" 2>&1; then
  if grep -q "Exec format error" "$work/wineboot.log"; then
    # Where 32-bit programs cannot run, the same tests built for x86_64 run on 64-bit Wine
    # (FELIKS_WINE_FALLBACK=0 skips instead).
    if [ "$arch" = win32 ] && [ "${FELIKS_WINE_FALLBACK:-1}" = 1 ]; then
      echo "this machine cannot run 32-bit programs: the unit tests run as an x86_64 build"
      cleanup
      trap - EXIT
      bash scripts/wine-win64-build.sh || exit 1
      FELIKS_WINE_ARCH=win64 FELIKS_WINE_BUILD=${FELIKS_WIN64_BUILD:-$root/build/win64} \
        exec bash "$0" "$@"
    fi
    skip "this machine cannot execute $arch Wine programs"
  fi
  echo "FAIL: wineboot did not make the prefix:"
  cat "$work/wineboot.log"
  exit 1
fi

if [ -f "$build/CMakeCache.txt" ]; then
  cmake "$build" -DCMAKE_CROSSCOMPILING_EMULATOR="$wine_bin" > "$work/configure.log" ||
    { cat "$work/configure.log"; exit 1; }
else
  cmake --preset win32 -DCMAKE_CROSSCOMPILING_EMULATOR="$wine_bin" > "$work/configure.log" ||
    { cat "$work/configure.log"; exit 1; }
fi
cmake --build "$build" -j "$(nproc)" || exit 1
# Russian regional settings, as on the registers' computers (Wine reads them from LC_ALL).
env LC_ALL=ru_RU.UTF-8 ctest --test-dir "$build" --output-on-failure --timeout 600 "$@"
rc=$?
echo "wine unit tests: $(($(date +%s) - started)) s"
exit $rc
