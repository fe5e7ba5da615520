#!/usr/bin/env bash
# The settings windows under Wine in a virtual X server: its own Xvfb on a free display, a fresh
# Wine prefix (Russian locale, Wine drawing its own window frames since Xvfb has no window
# manager), FeliksRMK.dll registered, and feliks_gui_test driving the windows through window
# messages. The Xvfb and the prefix's Wine processes are stopped whatever happens.
#
# The register emulator (feliks-emu of the native build) plays the register on COM7 of the
# prefix for the page "Параметры" and the register's windows (scenario tables).
#
# Usage: tests/wine/gui.sh [--shots DIR] [--dpi N] [scenario ...]
#        (scenarios: selftest, settings, ports, tables)
#   --shots DIR  also keep the screenshots in DIR (scripts/screenshots.sh uses docs/screenshots)
#   --dpi N      the prefix's screen at N dots per inch (default 96, as the descriptions' pixels)
# Environment: FELIKS_WINE_BUILD (default build/win32), FELIKS_LINUX_BUILD (the native build
# holding tools/emulator/feliks-emu, default build/linux; without it the scenario tables is
# skipped), FELIKS_WINE_ARCH (win32 or win64),
# FELIKS_WINE_FALLBACK (1, the default: where 32-bit programs cannot run, use an x86_64 build of
# the same sources on 64-bit Wine; 0: skip), FELIKS_WINE_KEEP=1 keeps the work folder.
# In a stage's prefix (FELIKS_WINE_PREFIX, made by `scripts/wine32-emulated.sh --display`, whose
# X server DISPLAY names and whose wineserver and cleanup serve it) no Xvfb or prefix of its own
# is made; FELIKS_WINE_SLOW stretches the time limits of the Wine steps and, in the test
# program, every step's deadline; FELIKS_WINE_IDLE ends a step whose prefix has stalled
# (scripts/wine-watch.sh) and FELIKS_WINE_TRIES tries the test program again after a stall or a
# failure (every process of the prefix ended, the emulators started afresh), as tests/wine/run.sh
# does; stalls and retries go to FELIKS_STAGE_NOTES.
# Exits 0 with a SKIP line when Wine or Xvfb cannot run here; 1 when a step fails.
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${FELIKS_WINE_BUILD:-$root/build/win32}
linux_build=${FELIKS_LINUX_BUILD:-$root/build/linux}
register_port=7
arch=${FELIKS_WINE_ARCH:-win32}
stage_prefix=${FELIKS_WINE_PREFIX:-}
slow=${FELIKS_WINE_SLOW:-1}
tries=${FELIKS_WINE_TRIES:-1}
# A Wine step: its time limit, and its end when the prefix stalls.
watch=(bash "$root/scripts/wine-watch.sh" --idle "${FELIKS_WINE_IDLE:-0}")
note() {
  echo "$*"
  [ -n "${FELIKS_STAGE_NOTES:-}" ] && echo "$*" >> "$FELIKS_STAGE_NOTES"
  return 0
}
shots=""
dpi=96
args=()
while [ $# -gt 0 ]; do
  case $1 in
    --shots) shots=$(mkdir -p "$2" && cd "$2" && pwd) || exit 1; shift 2 ;;
    --dpi) dpi=$2; shift 2 ;;
    *) args+=("$1"); shift ;;
  esac
done

skip() {
  echo "SKIP wine GUI tests: $*"
  exit 0
}

if [ -n "$stage_prefix" ]; then
  [ -n "${DISPLAY:-}" ] || { echo "FAIL: the stage's prefix has no display (scripts/wine32-emulated.sh --display)"; exit 1; }
elif ! command -v wine > /dev/null 2>&1 || ! command -v Xvfb > /dev/null 2>&1; then
  bash "$root/scripts/install-deps.sh" --wine || skip "wine and xvfb could not be installed here"
  command -v wine > /dev/null 2>&1 || skip "wine could not be installed here"
  command -v Xvfb > /dev/null 2>&1 || skip "xvfb could not be installed here"
fi
wine_cmd=(wine)
if [ "$arch" = win64 ]; then
  [ -x /usr/lib/wine/wine64 ] || skip "64-bit wine (package wine64) is not installed"
  wine_cmd=(/usr/lib/wine/wine64)
fi

started=$(date +%s)
work=$(mktemp -d /tmp/feliks-wine-gui.XXXXXX)
xvfb_pid=""
emu_pid=""
free_pid=""
stop_emulators() {
  local pid
  for pid in $free_pid $emu_pid; do
    kill "$pid" 2> /dev/null
    wait "$pid" 2> /dev/null
  done
  free_pid=""
  emu_pid=""
}
cleanup() {
  stop_emulators
  # A prefix of the stage is left to whoever made it.
  [ -z "$stage_prefix" ] && WINEPREFIX=$work/prefix timeout 30 wineserver -k > /dev/null 2>&1
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2> /dev/null
    wait "$xvfb_pid" 2> /dev/null
  fi
  if [ "${FELIKS_WINE_KEEP:-0}" = 1 ]; then
    echo "work folder kept: $work"
  else
    rm -rf "$work"
  fi
}
trap cleanup EXIT

if [ -z "$stage_prefix" ]; then
  # Xvfb picks a free display itself and writes its number to the descriptor it is given.
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp \
    3> "$work/display" > "$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    kill -0 "$xvfb_pid" 2> /dev/null || break
    sleep 0.1
  done
  [ -s "$work/display" ] || { cat "$work/xvfb.log"; skip "Xvfb did not start"; }
  export DISPLAY=:$(head -1 "$work/display")
fi

export WINEPREFIX=${stage_prefix:-$work/prefix} WINEARCH=$arch WINEDEBUG=-all
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
# Russian regional settings (ANSI 1251, decimal comma), as on the registers' computers.
wine_cmd=(env LC_ALL=ru_RU.UTF-8 "${wine_cmd[@]}")

echo "=== wine GUI tests ($arch, display $DISPLAY, $dpi dpi)"
# Wine output always goes to files: its helper processes keep inherited pipes open.
if [ -f "$WINEPREFIX/system.reg" ]; then
  : # the stage's prefix, ready
elif ! timeout 300 "${wine_cmd[@]}" wineboot -i > "$work/wineboot.log" 2>&1; then
  if grep -q "Exec format error" "$work/wineboot.log"; then
    if [ "$arch" = win32 ] && [ "${FELIKS_WINE_FALLBACK:-1}" = 1 ]; then
      echo "this machine cannot run 32-bit programs: the GUI tests run on an x86_64 build"
      cleanup
      trap - EXIT
      bash "$root/scripts/wine-win64-build.sh" FeliksRMK feliks_gui_test ||
        skip "the x86_64 stand-in build failed"
      rest=("${args[@]}")
      [ -n "$shots" ] && rest=(--shots "$shots" "${rest[@]}")
      rest=(--dpi "$dpi" "${rest[@]}")
      FELIKS_WINE_ARCH=win64 FELIKS_WINE_BUILD=${FELIKS_WIN64_BUILD:-$root/build/win64} \
        exec bash "$0" "${rest[@]}"
    fi
    skip "this machine cannot execute $arch Wine programs"
  fi
  echo "FAIL: wineboot did not make the prefix:"
  cat "$work/wineboot.log"
  exit 1
fi

for file in FeliksRMK.dll feliks_gui_test.exe; do
  if [ ! -f "$build/bin/$file" ]; then
    echo "FAIL: $build/bin/$file is missing (build the $arch preset with its tests first)"
    exit 1
  fi
done

# Xvfb has no window manager: Wine draws the frames, title bars and their buttons itself.
cat > "$work/x11.reg" << EOF
REGEDIT4

[HKEY_CURRENT_USER\Software\Wine\X11 Driver]
"Decorated"="N"
"Managed"="N"

[HKEY_CURRENT_USER\Control Panel\Desktop]
"LogPixels"=dword:$(printf %08x "$dpi")
EOF
# Wine's own Tahoma and Marlett (package fonts-wine), so texts measure and title-bar buttons draw
# as on Windows; this Wine build does not look for them in /usr/share/wine/fonts by itself.
if [ -d /usr/share/wine/fonts ]; then
  cp /usr/share/wine/fonts/*.ttf "$WINEPREFIX/drive_c/windows/Fonts/" 2> /dev/null
fi
drive=$WINEPREFIX/drive_c/feliks
mkdir -p "$drive/work"
cp "$build/bin/FeliksRMK.dll" "$build/bin/feliks_gui_test.exe" "$work/x11.reg" "$drive/"
for step in "regedit /S C:\\feliks\\x11.reg" "regsvr32 /s C:\\feliks\\FeliksRMK.dll"; do
  # shellcheck disable=SC2086
  if ! "${watch[@]}" $((120 * slow)) "${wine_cmd[@]}" $step > "$work/setup.log" 2>&1; then
    echo "FAIL: $step"
    cat "$work/setup.log"
    exit 1
  fi
done
# The port selector's fixture: COM3 is a serial line nobody holds (free: a pseudo-terminal, the
# idle emulator's; /dev/null is no serial device and counts as busy), COM4 leads nowhere (busy),
# COM5 is held open by the test program while it probes (busy). The register emulator on a pty,
# linked as the register's COM port of the prefix.
emu=$linux_build/tools/emulator/feliks-emu
start_emulators() {
  if [ -x "$emu" ]; then
    "$emu" --link "$WINEPREFIX/dosdevices/com3" \
      > "$work/free-port.out" 2> "$work/free-port.err" < /dev/null &
    free_pid=$!
    for _ in $(seq 100); do
      [ -s "$work/free-port.out" ] && break
      sleep 0.1
    done
    "$emu" --link "$WINEPREFIX/dosdevices/com$register_port" --tape "$work/emu-tape.txt" \
      --transcript "$work/emu-transcript.txt" > "$work/emu.out" 2> "$work/emu.err" < /dev/null &
    emu_pid=$!
    for _ in $(seq 100); do
      [ -s "$work/emu.out" ] && break
      kill -0 "$emu_pid" 2> /dev/null || break
      sleep 0.1
    done
    if [ ! -s "$work/emu.out" ]; then
      echo "FAIL: feliks-emu did not start:"
      cat "$work/emu.err"
      return 1
    fi
  else
    ln -sfn /dev/null "$WINEPREFIX/dosdevices/com3"
  fi
}
ln -sfn "$work/no-such-port" "$WINEPREFIX/dosdevices/com4"
# Wine enforces share modes on ordinary files (not on devices), so COM5 is one.
: > "$work/held-port"
ln -sfn "$work/held-port" "$WINEPREFIX/dosdevices/com5"
start_emulators || exit 1
echo "prefix ready in $(($(date +%s) - started)) s"

test_args=(--work 'C:\feliks\work')
if [ -x "$emu" ]; then
  test_args+=(--register-port "$register_port")
  echo "feliks-emu on $(head -1 "$work/emu.out") as COM$register_port"
else
  echo "note: $emu not built; the register's windows (scenario tables) are skipped"
  if [ ${#args[@]} -eq 0 ]; then args=(selftest settings ports); fi
fi
[ -n "$shots" ] && test_args+=(--shots "Z:${shots//\//\\}")
# The test program prints a line per step: its output growing is progress.
run_test() {
  rm -f "$drive/work/failure.png"
  "${watch[@]}" --progress "$work/gui-test.out" $((300 * slow)) \
    "${wine_cmd[@]}" 'C:\feliks\feliks_gui_test.exe' "${test_args[@]}" --limit 280 "${args[@]}" \
    > "$work/gui-test.out" 2>&1 < /dev/null
  local rc=$?
  tr -d '\r' < "$work/gui-test.out" | grep -v '^[0-9a-f]*:err:' > "$work/gui-test.txt"
  cat "$work/gui-test.txt"
  [ $rc -eq 75 ] && return 75
  [ $rc -eq 0 ] && grep -q '^PASS: ' "$work/gui-test.txt" && return 0
  echo "wine GUI tests: FAILED (exit $rc, $(($(date +%s) - t0)) s)"
  [ -f "$drive/work/failure.png" ] &&
    echo "the screen at the failure: $drive/work/failure.png (FELIKS_WINE_KEEP=1 keeps it)"
  return 1
}
t0=$(date +%s)
try=1
while :; do
  run_test
  rc=$?
  [ $rc -eq 0 ] && break
  [ $rc -eq 75 ] && note "stall: windows, try $try"
  [ $try -ge "$tries" ] && exit 1
  try=$((try + 1))
  note "retry: windows, try $try of $tries"
  # The next try meets neither a stalled process nor the register's tables as the try before
  # left them.
  [ -f "$drive/work/failure.png" ] && mv "$drive/work/failure.png" "$drive/work/failure.try$((try - 1)).png"
  stop_emulators
  FELIKS_WINE_SERVER_LOG=$work/wineserver-restarted.log bash "$root/scripts/wine-prefix-restart.sh"
  start_emulators || exit 1
done
echo "wine GUI tests: passed in $(($(date +%s) - started)) s (test program $(($(date +%s) - t0)) s)"
