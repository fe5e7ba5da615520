#!/usr/bin/env bash
# Checks the built driver DLL as Windows will see it: exactly the five in-process server entry
# points, exported undecorated; no mingw runtime DLL among its imports (it must load on a bare
# Windows); and a version resource carrying the expected file version and description.
# Usage: check_dll.sh FeliksRMK.dll MAJOR.MINOR.RELEASE.BUILD [objdump]
set -uo pipefail
dll=$1
want_version=$2
objdump=${3:-i686-w64-mingw32-objdump}
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

[ -f "$dll" ] || { echo "FAIL: $dll does not exist"; exit 1; }
dump=$("$objdump" -p "$dll") || { echo "FAIL: $objdump cannot read $dll"; exit 1; }

exports=$(awk '/\[Ordinal\/Name Pointer\] Table/ {on=1; next} on && /^\s*$/ {on=0} on {print $NF}' \
  <<< "$dump" | sort | tr '\n' ' ')
want_exports="DllCanUnloadNow DllGetClassObject DllInstall DllRegisterServer DllUnregisterServer "
[ "$exports" = "$want_exports" ] || fail "exports are '$exports', want '$want_exports'"

imports=$(grep 'DLL Name:' <<< "$dump" | awk '{print $3}' | tr '\n' ' ')
if grep -qiE 'libstdc|libgcc|libwinpthread' <<< "$imports"; then
  fail "imports a mingw runtime DLL: $imports"
fi

# VS_FIXEDFILEINFO starts with the signature 0xFEEF04BD; the file version follows the
# structure version: MS word pair (minor, major) then LS (build, release), little-endian.
offset=$(LC_ALL=C grep -obUaP '\xBD\x04\xEF\xFE' "$dll" | head -1 | cut -d: -f1)
if [ -z "$offset" ]; then
  fail "no version resource"
else
  read -r minor major build release < <(od -An -tu2 -j $((offset + 8)) -N 8 "$dll")
  got="$major.$minor.$release.$build"
  [ "$got" = "$want_version" ] || fail "file version is $got, want $want_version"
fi
strings_found=$(strings -el "$dll")
# In the string table each name is followed by its value.
value_of() { grep -A1 -x "$1" <<< "$strings_found" | sed -n 2p; }
[ "$(value_of FileDescription)" = "8.2 Equipment Driver 2.0" ] ||
  fail "FileDescription is '$(value_of FileDescription)', want '8.2 Equipment Driver 2.0'"
[ "$(value_of FileVersion)" = "$want_version" ] ||
  fail "FileVersion text is '$(value_of FileVersion)', want $want_version"

if [ $failures -eq 0 ]; then
  echo "OK: $dll exports the five entry points, needs no mingw runtime, version $want_version"
fi
[ $failures -eq 0 ]
