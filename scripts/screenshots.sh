#!/usr/bin/env bash
# Regenerates docs/screenshots/*.png: the settings windows as Wine draws them in a virtual X
# server, photographed by the GUI test program while it drives them (tests/wine/gui.sh), at 96
# dots per inch and, in docs/screenshots/144dpi, at 144.
# Usage: bash scripts/screenshots.sh
set -euo pipefail
cd "$(dirname "$0")/.."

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
