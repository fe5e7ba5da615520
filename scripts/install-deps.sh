#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need. Runs apt only for what is missing,
# so a second run costs nothing.
# Usage: scripts/install-deps.sh [--demo] [--wine] [--wine32-emulated] [--win64] [--fuzz]
#   --demo: only what the linux preset's build needs (scripts/demo.sh), not the Windows
#           cross-build, the installer tools or the browser of the tests.
set -euo pipefail

# The linux preset: the driver, `feliks`, the service, the tests and the benchmarks.
packages=(cmake ninja-build g++ make pkg-config ccache googletest libgtest-dev libgmock-dev libbenchmark-dev
          libpugixml-dev nlohmann-json3-dev libcpp-httplib-dev libmicrohttpd-dev libsqlite3-dev)
# The rest of the tests: the Windows cross-build (win32 preset), the installer, the curl examples
# of docs/SERVER.md run as written, the print service's page in a headless browser (about
# 70 s to install on a fresh machine; that test skips without it), and the Debian package's
# test (tests/package: dpkg-shlibdeps and file for its Depends, systemd's tools to check its
# units; no running systemd is needed).
rest=(g++-mingw-w64-i686-posix mingw-w64-i686-dev binutils-mingw-w64-i686 msitools wixl curl chromium
      dpkg-dev file systemd)
want_rest=1
for arg in "$@"; do
  [ "$arg" = "--demo" ] && want_rest=0
done
if [ "$want_rest" = 1 ]; then packages+=("${rest[@]}"); fi
# The API description's linter (scripts/openapi-lint.sh) runs on node and npm; a node that
# brings its own npm (as some vendor packages do) is kept, Debian's otherwise.
if [ "$want_rest" = 1 ] && { ! command -v node > /dev/null || ! command -v npm > /dev/null; }; then
  packages+=(nodejs npm)
fi
want_wine=0
for arg in "$@"; do
  [ "$arg" = "--wine" ] && want_wine=1
  # 32-bit Wine where the kernel cannot start 32-bit programs (scripts/wine32-emulated.sh):
  # qemu-user for the i386 programs, wine64 for its native wineserver.
  [ "$arg" = "--wine32-emulated" ] && packages+=(qemu-user-static wine64)
  # The x86_64 stand-in build for machines that cannot run 32-bit programs
  # (scripts/wine-win64-build.sh): 64-bit Wine and the x86_64 mingw compilers.
  [ "$arg" = "--win64" ] && packages+=(wine64 g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev
                                       binutils-mingw-w64-x86-64)
  # The fuzz targets: clang with libFuzzer and the sanitizer runtimes, llvm-symbolizer for
  # readable reports.
  [ "$arg" = "--fuzz" ] && packages+=(clang libclang-rt-14-dev llvm)
done

sudo_cmd=()
if [ "$(id -u)" != 0 ]; then sudo_cmd=(sudo); fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ "$want_wine" = 1 ]; then
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    "${sudo_cmd[@]}" dpkg --add-architecture i386
    missing+=(wine32:i386)
  fi
  # xvfb and fonts-wine (Wine's own Tahoma and Marlett, so window texts and title-bar buttons
  # look as on Windows): the settings windows' tests and screenshots.
  for p in wine wine32:i386 xvfb fonts-wine; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
fi

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -q
  "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
