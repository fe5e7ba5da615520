#!/usr/bin/env bash
# Before another try of a Wine step in a stage's prefix: every process of the prefix ends (a
# stalled one among them) and the stage's persistent server starts again, so that the next try
# meets no half-finished process of the one before.
#
# Usage: scripts/wine-prefix-restart.sh   (WINEPREFIX: the prefix; FELIKS_WINE_SERVER: the
#        wineserver to start again with -f -p, if the stage keeps one; WINESERVER: the one that
#        ends the prefix's processes, default "wineserver")
# The scripts that called this one (they carry the prefix in their environment too) are left
# alone. The restarted server's output goes to FELIKS_WINE_SERVER_LOG (default /dev/null).
set -uo pipefail
prefix=${WINEPREFIX:?WINEPREFIX must name the prefix}

timeout 60 "${WINESERVER:-wineserver}" -k > /dev/null 2>&1
# Whatever the server no longer knew of (a client that lost its connection), by id; this script
# and the ones that started it carry the prefix in their environment too.
mine=" "
up=$$
while [ "${up:-0}" -gt 1 ]; do
  mine+="$up "
  up=$(awk '/^PPid:/ {print $2}' "/proc/$up/status" 2> /dev/null)
done
for pid in $(env -u WINEPREFIX sh -c 'grep -lsxzF "WINEPREFIX=$1" /proc/[0-9]*/environ |
  sed -n "s|^/proc/\([0-9]*\)/environ$|\1|p"' sh "$prefix"); do
  [[ $mine == *" $pid "* ]] || kill -KILL "$pid" 2> /dev/null
done
if [ -n "${FELIKS_WINE_SERVER:-}" ]; then
  "$FELIKS_WINE_SERVER" -f -p >> "${FELIKS_WINE_SERVER_LOG:-/dev/null}" 2>&1 &
fi
exit 0
