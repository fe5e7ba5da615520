#!/usr/bin/env bash
# Builds the .deb from the build folder $1, unpacks it with dpkg -x into a clean folder, checks
# what it holds and its systemd units, then runs the unpacked `feliks serve` against the
# unpacked `feliks-emu`: a receipt is printed and the status, health and version are read.
set -uo pipefail
build=$(cd "$1" && pwd)
work=$(mktemp -d /tmp/feliks-package.XXXXXX)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2> /dev/null && wait "$pid" 2> /dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*"
  exit 1
}
for tool in cpack dpkg-deb curl; do
  command -v "$tool" > /dev/null || fail "$tool is missing (scripts/install-deps.sh installs it)"
done

echo "== the package"
cpack -G DEB -B "$work/out" --config "$build/CPackConfig.cmake" > "$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; fail "cpack failed"; }
deb=$(ls "$work"/out/*.deb 2> /dev/null | head -1)
[ -n "$deb" ] || { cat "$work/cpack.log"; fail "no .deb made"; }
root=$work/root
dpkg-deb -x "$deb" "$root" || fail "dpkg-deb -x $deb"
dpkg-deb -e "$deb" "$work/control" || fail "dpkg-deb -e $deb"
for file in usr/bin/feliks usr/bin/feliks-emu usr/share/doc/feliks/SERVER.md \
            usr/share/doc/feliks/openapi.json etc/feliks/service.json.example \
            usr/lib/systemd/system/feliks.service usr/lib/systemd/system/feliks-journal-init.service; do
  [ -e "$root/$file" ] || fail "the package lacks /$file"
done
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for lib in libmicrohttpd libsqlite3 libpugixml libstdc++ adduser; do
  [[ $depends == *"$lib"* ]] || fail "Depends names no $lib"
done
grep -qx /etc/feliks/service.json.example "$work/control/conffiles" ||
  fail "the example configuration is not a conffile"
grep -q 'adduser --system' "$work/control/postinst" || fail "postinst makes no user"
unit=$root/usr/lib/systemd/system/feliks.service
grep -qx 'ExecStart=/usr/bin/feliks serve --config /etc/feliks/service.json' "$unit" ||
  fail "the unit does not start the installed feliks: $(grep ExecStart "$unit")"
grep -q -- '--init-journal' "$unit" && fail "the service's unit must not create the journal at each start"

echo "== the units"
if command -v systemd-analyze > /dev/null; then
  # The units as they will be on the till, their programs taken from the unpacked folder.
  mkdir -p "$work/units"
  for u in feliks feliks-journal-init; do
    sed "s|=/usr/bin/|=$root/usr/bin/|" "$root/usr/lib/systemd/system/$u.service" \
      > "$work/units/$u.service"
  done
  # verify: unknown settings, bad values, missing programs. A user unknown on this machine and
  # the absent [Install] of the one-time unit are not faults of the units.
  SYSTEMD_LOG_LEVEL=warning systemd-analyze verify --man=no "$work/units/feliks.service" \
    "$work/units/feliks-journal-init.service" > "$work/verify.log" 2>&1
  if grep -v -e 'feliks.*: Failed to resolve user' -e 'Unit is bound to inactive' \
       "$work/verify.log" | grep -q .; then
    cat "$work/verify.log"
    fail "systemd-analyze verify found faults in the units"
  fi
  systemd-analyze security --offline=true --no-pager "$work/units/feliks.service" \
    > "$work/security.log" 2>&1
  tail -1 "$work/security.log"
else
  echo "SKIP: systemd-analyze is missing: the units are not checked (apt-get install systemd)"
fi

echo "== the service from the unpacked files"
# The example configuration without "journal" under systemd: the journal in the state directory.
mkdir -p "$work/state"
STATE_DIRECTORY=$work/state "$root/usr/bin/feliks" serve --config "$root/etc/feliks/service.json.example" \
  --init-journal-only || fail "--init-journal-only on the example configuration"
[ -s "$work/state/feliks-journal.db" ] || fail "the journal is not in the state directory"

"$root/usr/bin/feliks-emu" --link "$work/tty" --tape "$work/tape.txt" > "$work/emu.out" 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -e "$work/tty" ] && break; sleep 0.1; done
[ -e "$work/tty" ] || { cat "$work/emu.out"; fail "the emulator did not start"; }
cat > "$work/service.json" <<JSON
{"port": 0, "registers": [{"id": "till1", "port": 9, "path": "$work/tty"}]}
JSON
chmod 600 "$work/service.json"
mkdir -p "$work/run"
(cd "$work/run" && STATE_DIRECTORY=$work/state exec "$root/usr/bin/feliks" serve \
  --config "$work/service.json" --log-level debug > "$work/serve.out" 2> "$work/serve.err") &
pids+=($!)
port=""
for _ in $(seq 100); do
  port=$(sed -n 's|.*http://127.0.0.1:\([0-9]*\)/.*|\1|p' "$work/serve.out" 2> /dev/null)
  [ -n "$port" ] && break
  sleep 0.1
done
[ -n "$port" ] || { cat "$work/serve.err"; fail "the service did not start"; }
S=http://127.0.0.1:$port
J='Content-Type: application/json'
connected=""
for _ in $(seq 100); do
  connected=$(curl -s "$S/api/registers/till1/status" | grep -o '"connected":true')
  [ -n "$connected" ] && break
  sleep 0.1
done
[ -n "$connected" ] || fail "the register is not connected: $(curl -s "$S/api/registers/till1/status")"
curl -s -X POST -H "$J" "$S/api/registers/till1/shift/open" -d '{"key": "open-1"}' > "$work/open.json"
receipt=$(curl -s -w ' %{http_code}' -X POST -H "$J" "$S/api/registers/till1/receipts" -d '{
  "key": "order-1", "type": "sale",
  "items": [{"name": "Хлеб", "price": "52.90", "quantity": 2, "department": 1}],
  "payments": [{"type": 1, "amount": "200.00"}]}')
echo "receipt: $receipt"
[[ $receipt == *'"receipt":'*' 200' ]] || fail "the receipt was not printed: $receipt"
grep -q 'Хлеб' "$work/tape.txt" || fail "the receipt is not on the emulator's tape"
status=$(curl -s "$S/api/registers/till1/status")
[[ $status == *'"connected":true'* ]] || fail "status: $status"
health=$(curl -s -w ' %{http_code}' "$S/api/health")
echo "health: $health"
[[ $health == *'"status":"ok"'*' 200' ]] || fail "health: $health"
version=$(curl -s "$S/api/version")
echo "version: $version"
[[ $version == *'"driver":"'* ]] || fail "version: $version"
grep -q 'document order-1 on register till1: receipt done' "$work/serve.err" ||
  { cat "$work/serve.err"; fail "the receipt is not in the log"; }
kill "${pids[1]}"
wait "${pids[1]}"
rc=$?
[ "$rc" = 0 ] || fail "the service ended with $rc on SIGTERM"
echo "PASS: the package installs, its units check, and the service runs from it"
