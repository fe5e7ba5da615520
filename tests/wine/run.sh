#!/usr/bin/env bash
# Wine acceptance tests of the driver DLL: a fresh Wine prefix, FeliksRMK.dll and the test
# equipment manager registered with regsvr32, COM7 of the prefix linked to the register
# emulator's pseudo-terminal, and each VBScript scenario of scenarios/ run under
# "wine cscript" as a host would drive the driver.
#
# Usage: tests/wine/run.sh [scenario-name ...] [samples]
# "samples" runs the integrator's sample of examples/windows (receipt.vbs) against
# the emulator on COM7, checking their output and the receipt on the paper tape; with no
# arguments every scenario and the samples run.
# Environment:
#   FELIKS_WINE_BUILD  the Windows build holding bin/FeliksRMK.dll (default build/win32)
#   FELIKS_LINUX_BUILD the native build holding tools/emulator/feliks-emu (default build/linux)
#   FELIKS_WINE_ARCH   win32 (default, the shipped i686 DLL) or win64 (an x86_64 build of the
#                      same sources, for machines that cannot run 32-bit programs)
#   FELIKS_WINE_KEEP   set to 1 to keep the work folder (prefix, reports, logs) for a look
#   FELIKS_WINE_PREFIX a prefix of the stage to use instead of a fresh one (made by
#                      scripts/wine32-emulated.sh, whose wineserver and cleanup serve it)
#   FELIKS_WINE_SLOW   factor for the safety time-outs of the Wine steps (default 1; the
#                      emulated 32-bit stage sets 2)
#   FELIKS_WINE_IDLE   seconds without progress of the prefix's processes after which a Wine
#                      step counts as stalled and is ended (scripts/wine-watch.sh; default 0:
#                      only the time-outs; the emulated 32-bit stage sets 90)
#   FELIKS_WINE_TRIES  tries of a scenario (default 1; the emulated stage sets 3): before
#                      another try every process of the prefix is ended (a persistent server
#                      started again when FELIKS_WINE_SERVER names one) and the emulators start
#                      afresh
#   FELIKS_STAGE_NOTES a file to which stalls and retries are added, one line each, for the
#                      test run's stage table
#   FELIKS_WINE_FALLBACK  1 (default): where 32-bit programs cannot run, build the sources for
#                      x86_64 (scripts/wine-win64-build.sh) and run the scenarios on 64-bit Wine;
#                      0: skip instead
# Exits 0 with a SKIP line when Wine cannot be installed or cannot run programs of the
# architecture on this machine; exits 1 when any scenario fails.
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${FELIKS_WINE_BUILD:-$root/build/win32}
linux_build=${FELIKS_LINUX_BUILD:-$root/build/linux}
arch=${FELIKS_WINE_ARCH:-win32}
com_port=7
slow=${FELIKS_WINE_SLOW:-1}
idle=${FELIKS_WINE_IDLE:-0}
tries=${FELIKS_WINE_TRIES:-1}
# A Wine step: its time limit, and its end when the prefix stalls.
watch=(bash "$root/scripts/wine-watch.sh" --idle "$idle")
stalls=0
retries=0
note() {
  echo "$*"
  [ -n "${FELIKS_STAGE_NOTES:-}" ] && echo "$*" >> "$FELIKS_STAGE_NOTES"
  return 0
}

skip() {
  echo "SKIP wine tests: $*"
  exit 0
}

if ! command -v wine > /dev/null 2>&1; then
  echo "wine is missing; installing it (scripts/install-deps.sh --wine)"
  bash "$root/scripts/install-deps.sh" --wine || skip "wine could not be installed here"
  command -v wine > /dev/null 2>&1 || skip "wine could not be installed here"
fi
wine_cmd=(wine)
if [ "$arch" = win64 ]; then
  [ -x /usr/lib/wine/wine64 ] || skip "64-bit wine (package wine64) is not installed"
  wine_cmd=(/usr/lib/wine/wine64)
fi

dll_dir=$build/bin
for dll in FeliksRMK.dll FeliksTestHost.dll; do
  if [ ! -f "$dll_dir/$dll" ]; then
    echo "FAIL: $dll_dir/$dll is missing (build the win32 preset with its tests first)"
    exit 1
  fi
done
# The file version the driver must report, as the build wrote it into the resource script.
read -r v_major v_minor v_release v_build < <(
  sed -n 's/^FILEVERSION *\([0-9]*\),\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1 \2 \3 \4/p' \
    "$build/src/win32/FeliksRMK.rc")
if [ -z "${v_build:-}" ]; then
  echo "FAIL: no FILEVERSION in $build/src/win32/FeliksRMK.rc"
  exit 1
fi

work=$(mktemp -d /tmp/feliks-wine.XXXXXX)
emu_pids=()
cleanup() {
  stop_emulators
  # Ends this prefix's wineserver (and the helper processes of this prefix only); a prefix of
  # the stage is left to whoever made it.
  [ -z "${FELIKS_WINE_PREFIX:-}" ] && WINEPREFIX=$work/prefix timeout 30 wineserver -k > /dev/null 2>&1
  if [ "${FELIKS_WINE_KEEP:-0}" = 1 ]; then
    echo "work folder kept: $work"
  else
    rm -rf "$work"
  fi
}
trap cleanup EXIT

export WINEPREFIX=${FELIKS_WINE_PREFIX:-$work/prefix} WINEARCH=$arch WINEDEBUG=-all
# No Mono or Gecko download prompts in a fresh prefix: the tests need neither.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
export DISPLAY=
# Wine takes the locale from this name (no glibc locale needed): ANSI 1251, OEM 866 and the
# Russian number formats.
wine_cmd=(env LC_ALL=ru_RU.UTF-8 "${wine_cmd[@]}")

echo "=== wine prefix ($arch): $WINEPREFIX"
started=$(date +%s)
# Wine output always goes to files: its helper processes keep inherited pipes open.
if [ -f "$WINEPREFIX/system.reg" ]; then
  : # the stage's prefix, ready
elif ! "${watch[@]}" $((300 * slow)) "${wine_cmd[@]}" wineboot -i > "$work/wineboot.log" 2>&1; then
  if grep -q "Exec format error" "$work/wineboot.log"; then
    if [ "$arch" = win32 ] && [ "${FELIKS_WINE_FALLBACK:-1}" = 1 ]; then
      echo "this machine cannot run 32-bit programs: the scenarios run on an x86_64 build"
      cleanup
      trap - EXIT
      bash "$root/scripts/wine-win64-build.sh" FeliksRMK FeliksTestHost feliks_test_component ||
        skip "the x86_64 stand-in build failed"
      FELIKS_WINE_ARCH=win64 FELIKS_WINE_BUILD=${FELIKS_WIN64_BUILD:-$root/build/win64} \
        exec bash "$0" "$@"
    fi
    skip "this machine cannot execute $arch Wine programs ($(tail -1 "$work/wineboot.log"))"
  fi
  echo "FAIL: wineboot did not make the prefix:"
  cat "$work/wineboot.log"
  exit 1
fi
echo "prefix ready in $(($(date +%s) - started)) s"

drive=$WINEPREFIX/drive_c/feliks
mkdir -p "$drive/devices/Dev1" "$drive/models"
cp "$dll_dir/FeliksRMK.dll" "$dll_dir/FeliksTestHost.dll" "$drive/"
# The native test component that the smoke scenario wraps with "InitProxyVorn".
component=$build/tests/addins/feliks_test_component.dll
[ -f "$component" ] && cp "$component" "$drive/"
for dll in FeliksRMK.dll FeliksTestHost.dll; do
  if ! "${watch[@]}" $((120 * slow)) "${wine_cmd[@]}" regsvr32 /s "C:\\feliks\\$dll" > "$work/regsvr32-$dll.log" 2>&1; then
    echo "FAIL: regsvr32 $dll"
    cat "$work/regsvr32-$dll.log"
    exit 1
  fi
done
echo "registered FeliksRMK.dll and FeliksTestHost.dll"

# Per-user registration (DllInstall "user"): the class keys appear under HKCU and go again.
user_key='HKCU\Software\Classes\VornEq.FeliksRMK\CLSID'
clsid='{BFB6A8AA-CF6F-430C-9632-9592245E0AB0}'
per_user_failed=0
"${watch[@]}" $((120 * slow)) "${wine_cmd[@]}" regsvr32 /s /n /i:user 'C:\feliks\FeliksRMK.dll' > "$work/user-reg.log" 2>&1 ||
  per_user_failed=1
"${watch[@]}" $((60 * slow)) "${wine_cmd[@]}" reg query "$user_key" > "$work/user-query.log" 2>&1
grep -q "$clsid" "$work/user-query.log" || per_user_failed=1
"${watch[@]}" $((120 * slow)) "${wine_cmd[@]}" regsvr32 /s /u /n /i:user 'C:\feliks\FeliksRMK.dll' >> "$work/user-reg.log" 2>&1 ||
  per_user_failed=1
"${watch[@]}" $((60 * slow)) "${wine_cmd[@]}" reg query "$user_key" > "$work/user-query2.log" 2>&1
grep -q "$clsid" "$work/user-query2.log" && per_user_failed=1
if [ $per_user_failed = 1 ]; then
  echo "FAIL: per-user registration (regsvr32 /n /i:user, then /u /n /i:user):"
  cat "$work/user-reg.log" "$work/user-query.log" "$work/user-query2.log"
  exit 1
fi
echo "per-user registration and removal: passed"

# The register emulator on a pty, linked as COM7 of the prefix; two more with faults set before
# they serve: COM8 is out of paper (register error 103 on every printed line), COM6 is silent.
port_arg=0
tape_file=$work/tape.txt
emu=$linux_build/tools/emulator/feliks-emu
emu_pids=()
start_emulator() {  # name port [fault command]
  local name=$1 port=$2
  local args=(--link "$WINEPREFIX/dosdevices/com$port" --tape "$work/$name-tape.txt"
              --transcript "$work/$name-transcript.txt")
  [ $# -ge 3 ] && args+=(--exec "$3")
  "$emu" "${args[@]}" > "$work/$name.out" 2> "$work/$name.err" < /dev/null &
  emu_pids+=($!)
  for _ in $(seq 100); do
    [ -s "$work/$name.out" ] && return 0
    kill -0 "${emu_pids[-1]}" 2> /dev/null || break
    sleep 0.1
  done
  echo "FAIL: feliks-emu ($name) did not start:"
  cat "$work/$name.err"
  return 1
}
start_emulators() {
  start_emulator emu $com_port &&
    start_emulator nopaper $((com_port + 1)) "fault error 0x4C 103 0" &&
    start_emulator silent $((com_port - 1)) "fault silence on"
}
stop_emulators() {
  local pid
  for pid in "${emu_pids[@]}"; do
    kill "$pid" 2> /dev/null
    wait "$pid" 2> /dev/null
  done
  emu_pids=()
}
if [ -x "$emu" ]; then
  start_emulators || exit 1
  tape_file=$work/emu-tape.txt
  port_arg=$com_port
  echo "feliks-emu on $(head -1 "$work/emu.out") as COM$com_port (COM$((com_port + 1)): no paper," \
    "COM$((com_port - 1)): silent)"
else
  echo "note: $emu not built; scenarios that need the register are skipped"
fi

# A scenario: lib.vbs + the scenario, in code page 1251 with CR LF line ends.
run_scenario() {
  local name=$1 script=$drive/$1.vbs report=$drive/$1.report
  cat "$here/lib.vbs" "$here/scenarios/$name.vbs" | sed 's/$/\r/' |
    iconv -f UTF-8 -t CP1251 > "$script" || return 1
  rm -f "$report"
  local t0
  t0=$(date +%s)
  "${watch[@]}" --progress "$work/emu-transcript.txt" --progress "$tape_file" $((300 * slow)) \
    "${wine_cmd[@]}" cscript //nologo "C:\\feliks\\$name.vbs" \
    "C:\\feliks\\$name.report" "C:\\feliks\\" "$v_major" "$v_minor" "$v_build" "$port_arg" \
    "Z:${tape_file//\//\\}" > "$work/$name.out" 2>&1 < /dev/null
  local rc=$? t=$(($(date +%s) - t0))
  if [ $rc -eq 75 ]; then
    echo "--- $name: STALLED (${t}s); cscript output:"
    cat "$work/$name.out"
    return 75
  fi
  local text=""
  [ -f "$report" ] && text=$(iconv -f UTF-16 -t UTF-8 "$report" | tr -d '\r')
  echo "$text" | grep -v '^PASS ' | grep -v '^END-OF-SCRIPT$' | grep -v '^$'
  if [ $rc -ne 0 ] || ! grep -qx 'END-OF-SCRIPT' <<< "$text" || grep -q '^FAIL ' <<< "$text"; then
    echo "--- $name: FAILED (exit $rc, ${t}s); cscript output:"
    cat "$work/$name.out"
    return 1
  fi
  if [ -f "$here/scenarios/$name.tape" ] && ! check_tape "$here/scenarios/$name.tape"; then
    echo "--- $name: FAILED (paper tape)"
    return 1
  fi
  # The wire transcript marks a handshake step the driver missed ("; no ACK ...", "; no EOT"):
  # with the Win32 serial port under Wine every step must be on time.
  if [ "$port_arg" != 0 ] && grep -q '; no ' "$work/emu-transcript.txt" 2> /dev/null; then
    echo "--- $name: FAILED (handshake steps missed on the wire):"
    grep -n '; no ' "$work/emu-transcript.txt" | head -5
    return 1
  fi
  echo "--- $name: passed ($(grep -c '^PASS ' <<< "$text") checks, ${t}s)"
}

# Every non-empty line of the expectation file must appear on the paper tape, in order.
check_tape() {
  local expected=$1 line pos=0 found
  [ -f "$tape_file" ] || { echo "no paper tape"; return 1; }
  while IFS= read -r line; do
    [ -z "$line" ] && continue
    found=$(tail -n +"$((pos + 1))" "$tape_file" | grep -nF -m1 -- "$line" | cut -d: -f1)
    if [ -z "$found" ]; then
      echo "paper tape lacks (after line $pos): $line"
      return 1
    fi
    pos=$((pos + found))
  done < "$expected"
}

# A sample of examples/windows as an integrator runs it: the file in code page 1251 (what the
# script host reads), the COM port as its argument, exit status 0 and "Done." at the end, and
# the lines of examples/windows/<name>.tape on the part of the paper tape it printed.
run_sample() {
  local file=$1 name=${1%.*} samples=$root/examples/windows
  local script=$drive/$file before=0 t0 rc t
  sed 's/$/\r/' "$samples/$file" | iconv -f UTF-8 -t CP1251 > "$script" || return 1
  [ -f "$tape_file" ] && before=$(wc -l < "$tape_file")
  t0=$(date +%s)
  "${watch[@]}" --progress "$work/emu-transcript.txt" $((300 * slow)) \
    "${wine_cmd[@]}" cscript //nologo "C:\\feliks\\$file" "$port_arg" \
    > "$work/sample-$file.out" 2>&1 < /dev/null
  rc=$? t=$(($(date +%s) - t0))
  if [ $rc -eq 75 ]; then
    echo "--- sample $file: STALLED (${t}s)"
    return 75
  fi
  iconv -f CP866 -t UTF-8 "$work/sample-$file.out" 2> /dev/null | tr -d '\r' | sed 's/^/  | /'
  if [ $rc -ne 0 ] || ! tr -d '\r' < "$work/sample-$file.out" | grep -qx 'Done.'; then
    echo "--- sample $file: FAILED (exit $rc, ${t}s)"
    return 1
  fi
  local whole=$tape_file
  tape_file=$work/sample-$file.tape
  tail -n +"$((before + 1))" "$whole" > "$tape_file"
  if ! check_tape "$samples/$name.tape"; then
    tape_file=$whole
    echo "--- sample $file: FAILED (paper tape)"
    return 1
  fi
  tape_file=$whole
  echo "--- sample $file: passed (${t}s)"
}

scenarios=()
run_samples=0
for arg in "$@"; do
  if [ "$arg" = samples ]; then run_samples=1; else scenarios+=("$arg"); fi
done
if [ $# -eq 0 ]; then
  for f in "$here"/scenarios/*.vbs; do scenarios+=("$(basename "$f" .vbs)"); done
  run_samples=1
fi

# Before another try: every process of the prefix ends (a stalled one among them), the stage's
# persistent server starts again, and the emulators start afresh, so that the try meets neither
# a half-done receipt nor the handshake faults of the try before (its files are kept beside).
restart_wine() {
  local try=$1 name f
  FELIKS_WINE_SERVER_LOG=$work/wineserver-restarted.log bash "$root/scripts/wine-prefix-restart.sh"
  if [ ${#emu_pids[@]} -gt 0 ]; then
    stop_emulators
    for name in emu nopaper silent; do
      for f in "$work/$name-tape.txt" "$work/$name-transcript.txt"; do
        [ -f "$f" ] && mv "$f" "${f%.txt}.try$((try - 1)).txt"
      done
    done
    start_emulators
  fi
}
# Runs a scenario (or a sample: the function and its arguments) up to $tries times.
with_tries() {
  local what=$1 try=1 rc
  shift
  while :; do
    "$@"
    rc=$?
    [ $rc -eq 0 ] && return 0
    if [ $rc -eq 75 ]; then
      stalls=$((stalls + 1))
      note "stall: $what, try $try"
    fi
    [ $try -ge "$tries" ] && return 1
    try=$((try + 1))
    retries=$((retries + 1))
    note "retry: $what, try $try of $tries"
    restart_wine $try || return 1
  done
}

failed=0
for name in "${scenarios[@]}"; do
  echo "=== scenario $name"
  if [ "$port_arg" = 0 ] && grep -q "^' needs: register" "$here/scenarios/$name.vbs"; then
    echo "--- $name: skipped (no register emulator)"
    continue
  fi
  with_tries "$name" run_scenario "$name" || failed=$((failed + 1))
done
# The samples after the scenarios: each scenario starts its own shift, a sample takes the
# register as it finds it.
if [ $run_samples = 1 ]; then
  # receipt.js is not run here: JScript receives OutData only through VBScript, and under
  # Wine there is no way to it (the script host reads no .wsf, Wine's VBScript has no Eval,
  # and its JScript cannot take a nested array back from the script control: E_NOTIMPL).
  for file in receipt.vbs; do
    echo "=== sample examples/windows/$file"
    if [ "$port_arg" = 0 ]; then
      echo "--- sample $file: skipped (no register emulator)"
      continue
    fi
    with_tries "sample $file" run_sample "$file" || failed=$((failed + 1))
  done
fi
# The shift once more on the virtual register inside the driver, no emulator program behind it:
# the scenario, given port 0, first sees "Enable" refuse port 0 and then switches the register
# on with the setting "VirtualDevice". It opens no device folder, so its tape file lies beside
# the DLL; every document on it is marked as not fiscal.
# A try on the virtual register starts with no tape file: a stalled try may have left half a
# document on it.
run_virtual_fiscal() {
  rm -f "$tape_file"
  run_scenario fiscal
}
for name in "${scenarios[@]}"; do
  [ "$name" = fiscal ] || continue
  echo "=== scenario fiscal on the virtual register (VirtualDevice)"
  port_arg=0
  tape_file=$drive/VirtualKKM_Tape.txt
  if ! with_tries "fiscal (VirtualDevice)" run_virtual_fiscal; then
    failed=$((failed + 1))
  elif [ "$(head -c 3 "$tape_file" | od -An -tx1 | tr -d ' ')" != efbbbf ]; then
    echo "--- fiscal on the virtual register: FAILED (the tape file does not start with the UTF-8 mark)"
    failed=$((failed + 1))
  elif [ "$(grep -c 'ЗН ККМ 00000000' "$tape_file")" != "$(grep -c 'НЕ ФИСКАЛЬНЫЙ ДОКУМЕНТ' "$tape_file")" ] ||
    ! grep -q 'НЕ ФИСКАЛЬНЫЙ ДОКУМЕНТ' "$tape_file"; then
    echo "--- fiscal on the virtual register: FAILED (a document on its tape is not marked as not fiscal)"
    failed=$((failed + 1))
  fi
done
echo "wine tests: ${#scenarios[@]} scenarios$([ $run_samples = 1 ] && echo " and the samples"), $failed failed, $stalls stalled, $retries tried again, $(($(date +%s) - started)) s"
[ $failed -eq 0 ]
