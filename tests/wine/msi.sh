#!/usr/bin/env bash
# The installers under Wine, in one fresh prefix: "msiexec /i ... /qn", then "msiexec /x ...
# /qn", after which the DLL, its folder and the class keys must be gone.
#   FeliksRMK.msi (per user): the DLL in the user's program folder, the class keys under HKCU
#     naming it. Wine's COM looks classes up under HKLM\Software\Classes only, so it cannot make
#     the object from per-user keys (Windows merges the two).
#   FeliksRMK-machine.msi (per machine): the object made by its ProgID from VBScript and asked
#     "GetDeviceInfo"; after uninstalling, the ProgID no longer makes an object.
#
# Usage: tests/wine/msi.sh
# Environment: FELIKS_WINE_BUILD, FELIKS_WINE_ARCH, FELIKS_WINE_KEEP, FELIKS_WINE_FALLBACK as
# for run.sh (the x86_64 stand-in build makes its own installers).
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${FELIKS_WINE_BUILD:-$root/build/win32}
arch=${FELIKS_WINE_ARCH:-win32}

skip() {
  echo "SKIP msi test: $*"
  exit 0
}
fail() {
  echo "FAIL msi test: $*"
  exit 1
}

command -v wine > /dev/null 2>&1 || skip "wine is not installed (scripts/install-deps.sh --wine)"
wine_cmd=(wine)
if [ "$arch" = win64 ]; then
  [ -x /usr/lib/wine/wine64 ] || skip "64-bit wine (package wine64) is not installed"
  wine_cmd=(/usr/lib/wine/wine64)
fi

work=$(mktemp -d /tmp/feliks-msi.XXXXXX)
cleanup() {
  WINEPREFIX=$work/prefix timeout 30 wineserver -k > /dev/null 2>&1
  if [ "${FELIKS_WINE_KEEP:-0}" = 1 ]; then echo "work folder kept: $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT

export WINEPREFIX=$work/prefix WINEARCH=$arch WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export DISPLAY=
wine_cmd=(env LC_ALL=ru_RU.UTF-8 "${wine_cmd[@]}")

started=$(date +%s)
if ! timeout 300 "${wine_cmd[@]}" wineboot -i > "$work/wineboot.log" 2>&1; then
  if grep -q "Exec format error" "$work/wineboot.log" && [ "$arch" = win32 ] &&
    [ "${FELIKS_WINE_FALLBACK:-1}" = 1 ]; then
    echo "this machine cannot run 32-bit programs: the installer of the x86_64 build is tested"
    cleanup
    trap - EXIT
    bash "$root/scripts/wine-win64-build.sh" FeliksRMK_msi || skip "the x86_64 stand-in build failed"
    FELIKS_WINE_ARCH=win64 FELIKS_WINE_BUILD=${FELIKS_WIN64_BUILD:-$root/build/win64} \
      exec bash "$0" "$@"
  fi
  grep -q "Exec format error" "$work/wineboot.log" && skip "this machine cannot run $arch Wine programs"
  cat "$work/wineboot.log"
  fail "wineboot did not make the prefix"
fi

for f in FeliksRMK.msi FeliksRMK-machine.msi; do
  [ -f "$build/bin/$f" ] || fail "$build/bin/$f is missing (wixl from msitools builds it with the DLL)"
  cp "$build/bin/$f" "$WINEPREFIX/drive_c/$f"
done

clsid='{BFB6A8AA-CF6F-430C-9632-9592245E0AB0}'
run_msiexec() {  # /i|/x package log-name
  timeout 300 "${wine_cmd[@]}" msiexec "$1" "C:\\$2" /qn > "$work/$3.log" 2>&1 ||
    { cat "$work/$3.log"; fail "msiexec $1 $2"; }
}
query() {  # key log-name: the key's values, recursively
  timeout 60 "${wine_cmd[@]}" reg query "$1" /s > "$work/$2.log" 2>&1
  tr -d '\r' < "$work/$2.log"
}

# The object by its ProgID: writes "made", then the GetDeviceInfo result and the processor name,
# or "no object".
cat > "$work/probe.vbs" << 'EOF'
Dim fso, out, drv, inData, outData, r
Set fso = CreateObject("Scripting.FileSystemObject")
Set out = fso.CreateTextFile(WScript.Arguments(0), True, True)
On Error Resume Next
Set drv = CreateObject("VornEq.FeliksRMK")
If Err.Number <> 0 Then
  out.WriteLine "no object"
Else
  On Error GoTo 0
  out.WriteLine "made"
  r = drv.GetDeviceInfo(inData, outData, 0)
  If r Then out.WriteLine "GetDeviceInfo answered"
  If IsArray(outData) Then out.WriteLine "ProcessorName " & outData(6)
End If
out.Close
EOF
sed 's/$/\r/' "$work/probe.vbs" > "$WINEPREFIX/drive_c/probe.vbs"
probe() {  # report-name
  rm -f "$WINEPREFIX/drive_c/$1.txt"
  timeout 120 "${wine_cmd[@]}" cscript //nologo 'C:\probe.vbs' "C:\\$1.txt" > "$work/$1.out" 2>&1 < /dev/null
  iconv -f UTF-16 -t UTF-8 "$WINEPREFIX/drive_c/$1.txt" 2> /dev/null | tr -d '\r'
}

# ---- per user ----
run_msiexec /i FeliksRMK.msi user-install
dll=$(find "$WINEPREFIX/drive_c/users" -path '*/AppData/Local/Programs/VornEq/FeliksRMK/FeliksRMK.dll' | head -1)
[ -n "$dll" ] || fail "per user: the DLL is not in the user's program folder"
keys=$(query "HKCU\\Software\\Classes\\CLSID\\$clsid" user-clsid)
grep -q 'AppData\\Local\\Programs\\VornEq\\FeliksRMK\\FeliksRMK.dll' <<< "$keys" ||
  fail "per user: no HKCU class key naming the installed DLL: $keys"
grep -q 'Apartment' <<< "$keys" || fail "per user: no apartment threading model: $keys"
grep -q "$clsid" <<< "$(query 'HKCU\Software\Classes\VornEq.FeliksRMK\CLSID' user-progid)" ||
  fail "per user: no ProgID key under HKCU"
grep -q 'InprocServer32' <<< "$(query "HKLM\\Software\\Classes\\CLSID\\$clsid" user-machine)" &&
  fail "per user: the package wrote the machine's class keys"
echo "per user: installed into the user's program folder, class registered under HKCU"
run_msiexec /x FeliksRMK.msi user-remove
[ -e "$dll" ] && fail "per user: the DLL is still there after uninstalling"
[ -e "$(dirname "$dll")" ] && fail "per user: the program folder is still there after uninstalling"
grep -q "$clsid" <<< "$(query 'HKCU\Software\Classes\VornEq.FeliksRMK' user-gone)" &&
  fail "per user: the ProgID key is still there after uninstalling"
grep -q 'InprocServer32' <<< "$(query "HKCU\\Software\\Classes\\CLSID\\$clsid" user-gone2)" &&
  fail "per user: the class key is still there after uninstalling"
echo "per user: uninstalled; file, folder and keys gone"

# ---- per machine ----
run_msiexec /i FeliksRMK-machine.msi machine-install
after_install=$(probe installed)
grep -qx "made" <<< "$after_install" || fail "per machine: CreateObject(\"VornEq.FeliksRMK\"): $after_install"
grep -qx "GetDeviceInfo answered" <<< "$after_install" || fail "per machine: GetDeviceInfo: $after_install"
grep -qx "ProcessorName VornEq.FeliksRMK" <<< "$after_install" ||
  fail "per machine: GetDeviceInfo's processor name: $after_install"
dll=$(find "$WINEPREFIX/drive_c" -path '*/Program Files*/VornEq/FeliksRMK/FeliksRMK.dll' | head -1)
[ -n "$dll" ] || fail "per machine: the DLL is not under Program Files"
echo "per machine: installed, object made by its ProgID, GetDeviceInfo answered"
run_msiexec /x FeliksRMK-machine.msi machine-remove
[ -e "$dll" ] && fail "per machine: the DLL is still there after uninstalling"
[ -e "$(dirname "$dll")" ] && fail "per machine: the program folder is still there after uninstalling"
after_remove=$(probe removed)
grep -qx "no object" <<< "$after_remove" || fail "per machine: the ProgID still makes an object: $after_remove"
echo "per machine: uninstalled; file, folder and class gone"
echo "msi test ($arch): passed in $(($(date +%s) - started)) s"
