#!/usr/bin/env bash
# Runs one Wine command with a time limit, and ends it early when the Wine of its prefix has
# stalled: no process of the prefix (WINEPREFIX in its environment: the Wine programs, their
# services and the wineserver) has used CPU time, no process of it has started or ended, and no
# progress file has changed for the idle time. Emulated 32-bit Wine now and then stops so, every
# process asleep waiting for another; a stall then costs the idle time, not the whole limit.
#
# Usage: scripts/wine-watch.sh [--idle SECONDS] [--progress FILE]... LIMIT COMMAND [ARG ...]
#   --idle      end the command after this long without progress (0, the default: never)
#   --progress  a file whose growth or change counts as progress (a log, a wire transcript)
# The command runs in a process group of its own, which is ended on a time-out or a stall.
# Exit status: the command's; 124 when LIMIT seconds passed; 75 when it stalled (a line
# "STALLED" with the prefix's processes goes to standard error).
set -uo pipefail

idle=0
progress=()
while [ $# -gt 0 ]; do
  case $1 in
    --idle) idle=$2; shift 2 ;;
    --progress) progress+=("$2"); shift 2 ;;
    --progress=*) progress+=("${1#--progress=}"); shift ;;
    *) break ;;
  esac
done
if [ $# -lt 2 ]; then
  echo "usage: $0 [--idle SECONDS] [--progress FILE]... LIMIT COMMAND [ARG ...]" >&2
  exit 2
fi
limit=$1
shift
# The watcher and its helpers run without WINEPREFIX, so that they are not counted among the
# prefix's processes; the command gets it back.
if [ -n "${WINEPREFIX:-}" ]; then
  exec env -u WINEPREFIX FELIKS_WATCHED_PREFIX="$WINEPREFIX" bash "$0" --idle "$idle" \
    "${progress[@]/#/--progress=}" "$limit" "$@"
fi
prefix=${FELIKS_WATCHED_PREFIX:?WINEPREFIX must name the prefix}
# CPU ticks a sample period may use and still count as idle: an idle emulated prefix's
# services wake now and then (2 to 4 ticks in 5 s measured), a working one uses whole seconds.
# A process that is runnable counts as working however little CPU it gets: on a loaded machine
# Wine at nice 10 may get little, while a stalled prefix has every process asleep.
busy_ticks=${FELIKS_WINE_BUSY_TICKS:-10}
# Seconds between two looks (shorter only in the script's own test).
sample=${FELIKS_WINE_WATCH_SAMPLE:-5}

# The ids of the prefix's processes.
prefix_pids() {
  grep -lsxzF "WINEPREFIX=$prefix" /proc/[0-9]*/environ |
    sed 's|^/proc/\([0-9]*\)/environ$|\1|' | sort -n
}
# CPU time of the given processes and of their children that have ended, in clock ticks
# (fields 14 to 17 of stat, counted after the command name, which may hold spaces).
# "R" when a thread of one of them is running or waiting for a processor (or in uninterruptible
# sleep, disk I/O), else "-". The wineserver does not count there: it polls for its clients,
# and on a loaded machine a poller is often caught waiting for a processor.
cpu_ticks() {
  local pid line total=0 running=- task state
  for pid in "$@"; do
    line=$(cat "/proc/$pid/stat" 2> /dev/null) || continue
    local name=${line#*(}
    name=${name%%)*}
    line=${line##*) }
    read -r -a f <<< "$line"
    total=$((total + f[11] + f[12] + f[13] + f[14]))
    [[ $name == wineserver* ]] && continue
    for task in /proc/"$pid"/task/*/stat; do
      state=$(cat "$task" 2> /dev/null) || continue
      state=${state##*) }
      case ${state:0:1} in R | D) running=R ;; esac
    done
  done
  echo "$total $running"
}
file_marks() {
  local f
  for f in "${progress[@]}"; do stat -c '%s:%Y' "$f" 2> /dev/null || echo none; done
}
describe() {
  local pid
  for pid in $(prefix_pids); do
    printf '  %s %s %s\n' "$pid" "$(cut -d' ' -f3 "/proc/$pid/stat" 2> /dev/null)" \
      "$(tr '\0' ' ' < "/proc/$pid/cmdline" 2> /dev/null | cut -c1-120)"
  done
}

# A background job of a script is not a group leader, so setsid makes the group without forking
# and $! is the command itself.
WINEPREFIX=$prefix setsid "$@" &
pid=$!
end_group() {
  kill -TERM -- "-$pid" 2> /dev/null
  for _ in 1 2 3 4 5; do
    kill -0 -- "-$pid" 2> /dev/null || break
    sleep 1
  done
  kill -KILL -- "-$pid" 2> /dev/null
  wait "$pid" 2> /dev/null
}
trap 'end_group; exit 143' TERM INT HUP

started=$SECONDS
last_progress=$SECONDS
pids=$(prefix_pids)
read -r ticks _ < <(cpu_ticks $pids)
marks=$(file_marks)
next_sample=$((SECONDS + sample))
while kill -0 "$pid" 2> /dev/null; do
  if [ $((SECONDS - started)) -ge "$limit" ]; then
    echo "wine-watch: $* passed its limit of $limit s; ending it" >&2
    end_group
    exit 124
  fi
  if [ "$idle" -gt 0 ] && [ $SECONDS -ge $next_sample ]; then
    next_sample=$((SECONDS + sample))
    now_pids=$(prefix_pids)
    read -r now_ticks running < <(cpu_ticks $now_pids)
    now_marks=$(file_marks)
    if [ "$now_pids" != "$pids" ] || [ "$now_marks" != "$marks" ] || [ "$running" = R ] ||
      [ $((now_ticks - ticks)) -gt "$busy_ticks" ]; then
      last_progress=$SECONDS
    elif [ $((SECONDS - last_progress)) -ge "$idle" ]; then
      echo "STALLED: every process of $prefix asleep, none started or ended, no progress" \
        "file changed for $((SECONDS - last_progress)) s; ending $* (after" \
        "$((SECONDS - started)) s). The prefix's processes (id, state, command):" >&2
      describe >&2
      end_group
      exit 75
    fi
    pids=$now_pids ticks=$now_ticks marks=$now_marks
  fi
  sleep 1
done
wait "$pid"
