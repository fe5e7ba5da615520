#!/usr/bin/env bash
# Regenerates docs/screenshots/*.png: the settings windows as Wine draws them in a virtual X
# server, photographed by the GUI test program while it drives them (tests/wine/gui.sh), at 96
# dots per inch and, in docs/screenshots/144dpi, at 144.
# `page`: only the print service's technician's page (docs/screenshots/serve-page-*.png) in
# its states (idle, printing, a register lost, paper out, token asked), photographed by headless
# Chromium from the page's test against emulated registers.
# Usage: bash scripts/screenshots.sh [page]
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${1:-}" = page ]; then
  command -v chromium > /dev/null || { echo "chromium is needed: bash scripts/install-deps.sh" >&2; exit 1; }
  cmake --preset linux > /dev/null
  cmake --build --preset linux --target service_page_test -j 2
  rm -f docs/screenshots/serve-page*.png
  FELIKS_PAGE_SCREENSHOTS="$PWD/docs/screenshots" build/linux/tests/service/service_page_test \
    --gtest_filter='ServicePage.*'
  ls -l docs/screenshots/serve-page-*.png
  exit 0
fi

bash scripts/install-deps.sh --wine
# The register emulator fills the register's windows.
cmake --preset linux > /dev/null
cmake --build --preset linux --target feliks-emu -j "$(nproc)"
cmake --preset win32 > /dev/null
cmake --build --preset win32 --target FeliksRMK feliks_gui_test -j "$(nproc)"
bash tests/wine/gui.sh --shots docs/screenshots settings ports tables
# The same windows on a screen of 144 dots per inch (150 %).
bash tests/wine/gui.sh --dpi 144 --shots docs/screenshots/144dpi settings ports tables
ls -l docs/screenshots/*.png docs/screenshots/144dpi/*.png
