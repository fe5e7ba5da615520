#!/usr/bin/env bash
# Runs a command with 32-bit Wine on a machine whose kernel cannot start 32-bit programs: the
# i386 programs (Wine's loader and every Windows process) run under qemu-user, registered for
# i386 ELF files in a binfmt_misc mount of a user namespace of this script's own, so nothing
# outside that namespace changes. Where the kernel runs 32-bit programs itself, the command
# runs directly with the same environment.
#
# Usage: scripts/wine32-emulated.sh [--display] COMMAND [ARG ...]
#   e.g. scripts/wine32-emulated.sh tests/wine/run.sh smoke
#        scripts/wine32-emulated.sh --display tests/wine/gui.sh settings
#   --display  a virtual X server (Xvfb on a free display) of the stage's own, started before the
#              prefix is made and given to every Wine process in DISPLAY (the settings windows);
#              without it DISPLAY is empty and Wine has no windows to draw on
# The command finds a ready win32 prefix (made once here with `wineboot -i`) in WINEPREFIX and in
# FELIKS_WINE_PREFIX, which tests/wine/run.sh reuses instead of making its own; one wineserver,
# started here and kept for the whole command (-p), serves every Wine process of the stage, and
# it, the prefix's processes and the work folder go at the end (only what this script started).
# FELIKS_WINE_SLOW is set to the factor by which the tests stretch their safety time-outs (2
# emulated). Emulated Wine now and then loses a helper process (a qemu-user fault in a
# many-threaded guest) or stops with every process asleep, and its prefix then waits for ever:
# every Wine step here and in tests/wine/run.sh is watched (scripts/wine-watch.sh) and ended
# after FELIKS_WINE_IDLE seconds (default 90 emulated) in which no process of the prefix used
# CPU time; `wineboot -i` (limit FELIKS_WINE32_BOOT_LIMIT seconds, default 600) is then tried
# once more with a fresh prefix, and run.sh tries a scenario up to FELIKS_WINE_TRIES times
# (default 3 emulated) after ending every process of the prefix. Emulated, everything runs in a
# PID namespace of its own as well: whatever is left when the script ends, the kernel ends.
# Environment:
#   FELIKS_WINE32_KEEP=1   keep the work folder (prefix, logs) for a look
#   FELIKS_WINE32_NICE     niceness of the Wine processes (default 10: a shared build machine)
# Exits 0 with a SKIP line when 32-bit Wine cannot run here at all.
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
qemu=/usr/bin/qemu-i386-static
loader=/usr/lib/wine/wine

skip() {
  echo "SKIP 32-bit wine: $*"
  exit 0
}

display=0
if [ "${1:-}" = --display ]; then
  display=1
  shift
fi
if [ $# -eq 0 ]; then
  echo "usage: $0 [--display] COMMAND [ARG ...]" >&2
  exit 2
fi
display_arg=()
[ $display = 1 ] && display_arg=(--display)

if [ -z "${FELIKS_WINE32_INSIDE:-}" ]; then
  bash "$root/scripts/install-deps.sh" --wine --wine32-emulated ||
    skip "wine and qemu-user-static could not be installed"
  [ -x "$loader" ] || skip "32-bit wine (wine32:i386) is not installed"
  [ $display = 0 ] || command -v Xvfb > /dev/null 2>&1 || skip "Xvfb (package xvfb) is missing"
  if "$loader" --version > /dev/null 2>&1; then
    export FELIKS_WINE32_INSIDE=native
  else
    command -v unshare > /dev/null 2>&1 || skip "unshare (util-linux) is missing"
    [ -x "$qemu" ] || skip "$qemu is missing"
    # A user namespace with its own mount namespace: there this script is root and may mount
    # its own binfmt_misc. A PID namespace whose first process is this script: when it ends,
    # for whatever reason, every process inside ends with it (a Wine service that its server
    # lost too), and --kill-child ends it when the outer process goes.
    FELIKS_WINE32_INSIDE=emulated exec unshare --user --map-root-user --mount --pid \
      --mount-proc --fork --kill-child -- bash "$0" "${display_arg[@]}" "$@"
  fi
fi

emulated=0
[ "$FELIKS_WINE32_INSIDE" = emulated ] && emulated=1
work=$(mktemp -d /tmp/feliks-wine32.XXXXXX)
server_pid=
child_pid=
xvfb_pid=
# The ids of the processes with a prefix of this stage in their environment (the server, the
# Wine programs and services, the emulators that run.sh starts), other than this script.
stage_pids() {
  env -u WINEPREFIX sh -c 'grep -lsF "WINEPREFIX=$1/" /proc/[0-9]*/environ |
    sed -n "s|^/proc/\([0-9]*\)/environ$|\1|p"' sh "$work"
}
stop_server() {
  if [ -n "$server_pid" ]; then
    # Ends the Wine processes of this prefix, then the server this script started, then by id
    # whatever the server no longer knew of (a client that lost its connection to it).
    timeout 60 "$wineserver" -k > /dev/null 2>&1
    kill "$server_pid" 2> /dev/null
    wait "$server_pid" 2> /dev/null
    server_pid=
    local left
    left=$(stage_pids)
    if [ -n "$left" ]; then
      echo "ending processes the wineserver left:" $left
      kill -KILL $left 2> /dev/null
    fi
  fi
}
cleanup() {
  [ -n "$child_pid" ] && kill "$child_pid" 2> /dev/null
  stop_server
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2> /dev/null
    wait "$xvfb_pid" 2> /dev/null
  fi
  if [ "${FELIKS_WINE32_KEEP:-0}" = 1 ]; then
    echo "32-bit wine work folder kept: $work"
  else
    rm -rf "$work"
  fi
}
trap cleanup EXIT
trap 'exit 143' TERM INT HUP
# Runs a step in the background and waits for it, so that a signal to this script is handled at
# once (and cleans up) rather than after the step.
step() {
  "$@" &
  child_pid=$!
  wait "$child_pid"
  local rc=$?
  child_pid=
  return $rc
}

if [ $emulated = 1 ]; then
  mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc ||
    skip "binfmt_misc cannot be mounted in a user namespace here (kernel too old?)"
  # i386 ELF executables and shared objects (e_machine 3), handed to qemu; F: qemu is opened
  # now, so it is found from any mount namespace the programs run in later.
  magic='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
  mask='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
  printf '%s' ":feliks-i386:M::$magic:$mask:$qemu:F" > /proc/sys/fs/binfmt_misc/register ||
    skip "qemu could not be registered for i386 programs"
  cc -m32 -O2 -fPIC -shared -nostdlib -o "$work/mmap_noreplace.so" \
    "$here/wine32/mmap_noreplace.c" > "$work/cc.log" 2>&1 ||
    { echo "FAIL: building the mmap helper:"; cat "$work/cc.log"; exit 1; }
  # Only the emulated (guest) programs load it; QEMU_SET_ENV reaches every qemu started later.
  export QEMU_SET_ENV=LD_PRELOAD=$work/mmap_noreplace.so
  "$loader" --version > "$work/version.log" 2>&1 ||
    skip "32-bit wine does not start under qemu: $(tail -1 "$work/version.log")"
  export FELIKS_WINE_SLOW=${FELIKS_WINE_SLOW:-2}
  echo "32-bit wine under qemu-user ($($qemu --version | head -1)), $(cat "$work/version.log")"
else
  export FELIKS_WINE_SLOW=${FELIKS_WINE_SLOW:-1}
  echo "32-bit wine runs directly here: $("$loader" --version)"
fi

# The native server where there is one (wine64 installs it): it serves 32-bit clients just as
# well, and emulated it would slow down every call of every process.
wineserver=/usr/lib/wine/wineserver64
[ -x "$wineserver" ] || wineserver=/usr/lib/wine/wineserver32
nice_level=${FELIKS_WINE32_NICE:-10}
export WINEARCH=win32 WINEDEBUG=${WINEDEBUG:--all} DISPLAY= FELIKS_WINE_ARCH=win32
if [ $display = 1 ]; then
  # Xvfb picks a free display itself and writes its number to the descriptor it is given.
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3> "$work/display" > "$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    kill -0 "$xvfb_pid" 2> /dev/null || break
    sleep 0.1
  done
  [ -s "$work/display" ] || { cat "$work/xvfb.log"; echo "FAIL: Xvfb did not start"; exit 1; }
  export DISPLAY=:$(head -1 "$work/display")
  echo "virtual X server on display $DISPLAY"
fi
# No Mono or Gecko prompts, no menu entries or file associations written for the desktop, and
# no mount manager: emulated, its driver host stalled a fresh prefix for minutes after loading
# it (the drives C: and Z: and the COM links are the prefix's dosdevices, which need no driver).
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml,winemenubuilder.exe,mountmgr.sys=}
boot_limit=${FELIKS_WINE32_BOOT_LIMIT:-600}
if [ $emulated = 1 ]; then
  export FELIKS_WINE_IDLE=${FELIKS_WINE_IDLE:-90} FELIKS_WINE_TRIES=${FELIKS_WINE_TRIES:-3}
fi
# A server that Wine starts by itself (after run.sh ended every process of the prefix) is the
# native one too; run.sh starts it persistent again.
export WINESERVER=$wineserver FELIKS_WINE_SERVER=$wineserver
# The id of the prefix's "wineboot.exe --init", the process that fills a new prefix, if it runs.
prefix_init_pid() {
  local pid
  for pid in $(stage_pids); do
    tr '\0' ' ' < "/proc/$pid/cmdline" 2> /dev/null | grep -q 'wineboot\.exe --init' &&
      echo "$pid" && return 0
  done
}
# The first process of a new prefix waits 5 minutes for wineboot --init to fill the prefix, then
# goes on without it and fails ("could not load kernel32.dll") while the init carries on: on a
# loaded machine, emulated, the init takes longer than that. Then this waits for the init to end
# (watched for a stall like every step) and boots once more on the filled prefix.
boot() {  # attempt
  local watch=(nice -n "$nice_level" bash "$here/wine-watch.sh" --idle "${FELIKS_WINE_IDLE:-0}")
  step "${watch[@]}" "$boot_limit" "$loader" wineboot -i > "$work/wineboot$1.log" 2>&1 && return 0
  grep -q 'could not load kernel32.dll' "$work/wineboot$1.log" || return 1
  local init
  init=$(prefix_init_pid)
  [ -n "$init" ] || return 1
  echo "the prefix's first start stopped waiting for its initialisation after 5 minutes (load" \
    "$(cut -d' ' -f1-3 /proc/loadavg)); waiting for the initialisation to end"
  [ -n "${FELIKS_STAGE_NOTES:-}" ] &&
    echo "the prefix's initialisation took over 5 minutes, try $1" >> "$FELIKS_STAGE_NOTES"
  step "${watch[@]}" "$boot_limit" tail --pid="$init" -f /dev/null >> "$work/wineboot$1.log" 2>&1 &&
    step "${watch[@]}" "$boot_limit" "$loader" wineboot -i >> "$work/wineboot$1.log" 2>&1
}
ready=0
for attempt in 1 2; do
  export WINEPREFIX=$work/prefix$attempt
  export FELIKS_WINE_PREFIX=$WINEPREFIX
  mkdir -p "$WINEPREFIX"
  nice -n "$nice_level" "$wineserver" -f -p > "$work/wineserver$attempt.log" 2>&1 &
  server_pid=$!
  started=$(date +%s)
  if boot "$attempt"; then
    echo "win32 prefix ready in $(($(date +%s) - started)) s (load $(cut -d' ' -f1-3 /proc/loadavg))"
    ready=1
    break
  fi
  echo "wineboot failed, stalled or passed ${boot_limit} s (attempt $attempt, load" \
    "$(cut -d' ' -f1-3 /proc/loadavg)); last lines:"
  tail -5 "$work/wineboot$attempt.log"
  [ -n "${FELIKS_STAGE_NOTES:-}" ] &&
    echo "wineboot failed or stalled, try $attempt" >> "$FELIKS_STAGE_NOTES"
  stop_server
done
[ $ready = 1 ] || { echo "FAIL: no win32 prefix"; exit 1; }

started=$(date +%s)
step nice -n "$nice_level" "$@"
rc=$?
echo "$*: exit $rc, $(($(date +%s) - started)) s (load $(cut -d' ' -f1-3 /proc/loadavg))"
exit $rc
