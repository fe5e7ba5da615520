#!/usr/bin/env bash
# The demo: the Феликс-РМК driver, driven by the command-line host `feliks`, sells groceries on
# the built-in register emulator, and then shows the emulator's paper tape.
#   1. installs the Debian packages the linux build needs (scripts/install-deps.sh --demo)
#   2. builds `feliks` with the linux preset
#   3. runs examples/demo.json against the emulator on a pseudo-terminal
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh --demo

echo "=== Building feliks (preset linux)"
cmake --preset linux >/dev/null
cmake --build --preset linux --target feliks -j "$(nproc)"

cat <<'TEXT'

=== The demo
A fiscal register prints receipts and keeps the shop's takings in its fiscal memory. The host
program (normally the shop's business software, here the command-line host `feliks`) calls the
driver's methods by name; the driver turns each call into commands of the register's serial
protocol. No register is needed: `feliks --emulator` serves a simulated one on a
pseudo-terminal.

Each step below shows what it does, then the call's result as JSON:
  "value": true means the call succeeded; "out" is what the driver handed back
  (for documents: [shift number, receipt number, document number, date]).
At the end comes the emulator's paper tape: exactly what the register printed.
TEXT

exec build/linux/tools/feliks/feliks --emulator --tape --print=out run examples/demo.json
