#!/usr/bin/env bash
# scripts/wine-watch.sh with stand-ins for a prefix's processes (plain programs given a made-up
# WINEPREFIX): a prefix whose processes all sleep is a stall, and its whole process group ends;
# a runnable process or a growing progress file is not; the processes of another prefix do not
# count; the time limit holds. The cases run side by side, each with a look every second.
set -uo pipefail
watch=$(cd "$(dirname "$0")/../.." && pwd)/scripts/wine-watch.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export FELIKS_WINE_WATCH_SAMPLE=1

case_run() {  # name expected-exit prefix idle limit command...
  local name=$1 want=$2 prefix=$3 idle=$4 limit=$5
  shift 5
  WINEPREFIX=$work/$prefix bash "$watch" --idle "$idle" --progress "$work/$name.progress" "$limit" \
    "$@" > "$work/$name.out" 2> "$work/$name.err"
  local rc=$?
  if [ $rc -ne "$want" ]; then
    echo "FAIL $name: exit $rc, expected $want"
    cat "$work/$name.err"
    return 1
  fi
  echo "ok $name (exit $rc)"
}

# Asleep, with a child of its own: stalled, and the child ends with it.
case_run asleep 75 p1 3 60 sh -c "sleep 300 & echo \$! > '$work/asleep.child'; wait" &
a=$!
# Busy for a while (runnable all the time, so on a loaded machine too), then done.
case_run busy 0 p2 3 60 sh -c 'end=$(($(date +%s) + 6)); while [ "$(date +%s)" -lt $end ]; do :; done' &
b=$!
# Asleep, but its progress file changes every second until it ends.
case_run progress 3 p3 3 60 sh -c "for i in 1 2 3 4 5 6 7; do sleep 1; echo \$i >> '$work/progress.progress'; done; exit 3" &
c=$!
# Asleep while another prefix's process works: still stalled.
WINEPREFIX=$work/other sh -c 'end=$(($(date +%s) + 8)); while [ "$(date +%s)" -lt $end ]; do :; done' &
o=$!
case_run other 75 p4 3 60 sleep 300 &
d=$!
# No idle watch: the time limit.
case_run limit 124 p5 0 2 sleep 300 &
e=$!

failed=0
for pid in $a $b $c $d $e; do wait "$pid" || failed=1; done
wait "$o"
grep -q '^STALLED' "$work/asleep.err" || { echo "FAIL asleep: no STALLED line"; failed=1; }
child=$(cat "$work/asleep.child" 2> /dev/null)
if [ -n "$child" ] && kill -0 "$child" 2> /dev/null; then
  echo "FAIL asleep: its child $child outlived the stall"
  kill "$child"
  failed=1
fi
exit $failed
