#!/usr/bin/env bash
# The installers under Wine, in one fresh prefix: "msiexec /i ... /qn", then "msiexec /x ...
# /qn", after which the DLL, its folder and the class keys must be gone.
#   FeliksRMK.msi (per user): the DLL in the user's program folder, the class keys under HKCU
#     naming it. Wine's COM looks classes up under HKLM\Software\Classes only, so it cannot make
#     the object from per-user keys (Windows merges the two).
#   FeliksRMK-machine.msi (per machine): the object made by its ProgID from VBScript and asked
#     "GetDeviceInfo"; then the next build (the same package with the version's last field one
#     higher, made here by build_msi.sh; Windows Installer itself ignores that field) and then
#     the next release (third field one higher) installed over it: each time one product stays
#     registered, the new one, and the object still answers; the first package then refuses to
#     go over the release; after uninstalling, the ProgID no longer makes an object.
#   The tool (part "tool", first): the machine package puts feliks.exe beside the DLL and two
#     Start-menu entries (cmd /k with "feliks detect" and "feliks check"); the installed
#     feliks.exe lists COM7 of the prefix, linked to the register emulator's pseudo-terminal
#     and entered in the serial device map as a port driver enters its ports, and `feliks detect`
#     finds the register there; after uninstalling nothing of it is left on drive C: or in the
#     registry.
# First, msiinfo reads the Russian product name and feature title back from both packages
# (database code page 1251) and finds the upgrade rows.
#
# Usage: tests/wine/msi.sh [tool]   ("tool": that part alone, as the emulated 32-bit stage runs it)
# Environment: FELIKS_WINE_BUILD, FELIKS_LINUX_BUILD, FELIKS_WINE_ARCH, FELIKS_WINE_KEEP,
# FELIKS_WINE_FALLBACK, and for a stage's prefix FELIKS_WINE_PREFIX, FELIKS_WINE_SLOW and
# FELIKS_WINE_IDLE, as for run.sh (the x86_64 stand-in build makes its own installers).
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${FELIKS_WINE_BUILD:-$root/build/win32}
linux_build=${FELIKS_LINUX_BUILD:-$root/build/linux}
arch=${FELIKS_WINE_ARCH:-win32}
stage_prefix=${FELIKS_WINE_PREFIX:-}
slow=${FELIKS_WINE_SLOW:-1}
# A Wine step: its time limit, and its end when the prefix stalls.
watch=(bash "$root/scripts/wine-watch.sh" --idle "${FELIKS_WINE_IDLE:-0}")
parts=all
[ "${1:-}" = tool ] && parts=tool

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
emu_pid=""
cleanup() {
  if [ -n "$emu_pid" ]; then
    kill "$emu_pid" 2> /dev/null
    wait "$emu_pid" 2> /dev/null
  fi
  # A prefix of the stage is left to whoever made it.
  [ -z "$stage_prefix" ] && WINEPREFIX=$work/prefix timeout 30 wineserver -k > /dev/null 2>&1
  if [ "${FELIKS_WINE_KEEP:-0}" = 1 ]; then echo "work folder kept: $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT

export WINEPREFIX=${stage_prefix:-$work/prefix} WINEARCH=$arch WINEDEBUG=-all
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
export DISPLAY=
wine_cmd=(env LC_ALL=ru_RU.UTF-8 "${wine_cmd[@]}")

started=$(date +%s)
if [ -f "$WINEPREFIX/system.reg" ]; then
  : # the stage's prefix, ready
elif ! timeout 300 "${wine_cmd[@]}" wineboot -i > "$work/wineboot.log" 2>&1; then
  if grep -q "Exec format error" "$work/wineboot.log" && [ "$arch" = win32 ] &&
    [ "${FELIKS_WINE_FALLBACK:-1}" = 1 ]; then
    echo "this machine cannot run 32-bit programs: the installer of the x86_64 build is tested"
    cleanup
    trap - EXIT
    bash "$root/scripts/wine-win64-build.sh" FeliksRMK_msi feliks || skip "the x86_64 stand-in build failed"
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

# ---- the tool: feliks.exe and its Start-menu entries from the machine package ----
wine_step() {  # limit log-name command...: a watched Wine step, output to the log
  local limit=$1 log=$2
  shift 2
  "${watch[@]}" $((limit * slow)) "${wine_cmd[@]}" "$@" > "$work/$log.log" 2>&1 < /dev/null
}
# Files and folders of drive C: outside the system's own folders and temporary files.
drive_files() {
  (cd "$WINEPREFIX/drive_c" && find . -path ./windows -prune -o -path '*/Temp' -prune -o -print) |
    sort
}
tool_part() {
  local emu=$linux_build/tools/emulator/feliks-emu menu tool out command
  # The serial device map is volatile (it lives as long as the wineserver, as on Windows until
  # the next start): one server holds it through the part.
  if [ -z "$stage_prefix" ]; then
    # The server of the steps before goes first (a few seconds after its last process).
    timeout 60 wineserver -w > /dev/null 2>&1
    wineserver -p > /dev/null 2>&1 || fail "the wineserver did not start"
  fi
  if [ -x "$emu" ]; then
    "$emu" --link "$WINEPREFIX/dosdevices/com7" > "$work/emu.out" 2> "$work/emu.err" < /dev/null &
    emu_pid=$!
    for _ in $(seq 100); do
      [ -s "$work/emu.out" ] && break
      kill -0 "$emu_pid" 2> /dev/null || break
      sleep 0.1
    done
    [ -s "$work/emu.out" ] || { cat "$work/emu.err"; fail "feliks-emu did not start"; }
    # What a serial port driver writes for its port: the device map's entry. The key is volatile
    # and made by Wine's mount manager when it has looked at the serial ports; reg cannot make it,
    # so in a prefix just booted (slowly, under emulation) the entry is tried again for a while.
    local tries=0
    until wine_step 60 devicemap reg add 'HKLM\HARDWARE\DEVICEMAP\SERIALCOMM' \
      /v '\Device\Serial6' /t REG_SZ /d COM7 /f; do
      tries=$((tries + 1))
      [ $tries -lt 12 ] && { sleep 5; continue; }
      cat "$work/devicemap.log"
      [ -n "$stage_prefix" ] || fail "the device map entry of COM7"
      # The emulated 32-bit prefix: the package is still installed and removed; ports and detect
      # are tried by the x86_64 (or native) stage.
      echo "note: no device map in this prefix; feliks.exe ports and detect are not tried here"
      [ -n "${FELIKS_STAGE_NOTES:-}" ] &&
        echo "msi tool: no serial device map in the prefix, ports/detect not tried" \
          >> "$FELIKS_STAGE_NOTES"
      kill "$emu_pid" 2> /dev/null
      wait "$emu_pid" 2> /dev/null
      emu_pid=""
      break
    done
  else
    echo "note: $emu not built; feliks.exe is installed and removed, detect is not tried"
  fi
  drive_files > "$work/files-before.txt"
  wine_step 300 tool-install msiexec /i 'C:\FeliksRMK-machine.msi' /qn ||
    { cat "$work/tool-install.log"; fail "tool: msiexec /i FeliksRMK-machine.msi"; }
  tool=$(find "$WINEPREFIX/drive_c" -path '*/Program Files*/VornEq/FeliksRMK/feliks.exe' | head -1)
  [ -n "$tool" ] || fail "tool: feliks.exe is not under Program Files"
  [ -f "$(dirname "$tool")/FeliksRMK.dll" ] || fail "tool: feliks.exe is not beside the DLL"
  # The Start-menu entries as the package writes them (its Shortcut table): cmd.exe, kept open,
  # running the installed feliks.exe with the command. On disk they are only reported: this
  # Wine made them when the package was installed a second time, not on the first install.
  local shortcuts
  shortcuts=$(msiinfo export "$build/bin/FeliksRMK-machine.msi" Shortcut | tr -d '\r')
  for command in detect check; do
    grep -qF "	[SystemFolder]cmd.exe	/k \"\"[#feliks.exe]\" $command\"	" <<< "$shortcuts" ||
      fail "tool: the package has no Start-menu entry running feliks.exe $command: $shortcuts"
  done
  menu=$(find "$WINEPREFIX/drive_c" -path '*/Start Menu/Programs/Феликс-РМК' -type d | head -1)
  if [ -n "$menu" ]; then
    echo "tool: Start-menu entries on disk: $(ls "$menu" | paste -sd ';')"
  else
    echo "note: this Wine wrote no Start-menu folder Феликс-РМК on this install"
  fi
  echo "tool: feliks.exe beside the DLL, Start-menu entries for detect and check"
  if [ -n "$emu_pid" ]; then
    local exe="C:${tool#"$WINEPREFIX/drive_c"}"
    exe=${exe//\//\\}
    wine_step 120 tool-ports "$exe" ports || { cat "$work/tool-ports.log"; fail "tool: feliks ports"; }
    out=$(tr -d '\r' < "$work/tool-ports.log")
    grep -Eq '^COM7 +free +\\Device\\Serial6$' <<< "$out" ||
      fail "tool: feliks ports does not list COM7 free: $out"
    wine_step 120 tool-detect "$exe" detect || { cat "$work/tool-detect.log"; fail "tool: feliks detect"; }
    out=$(tr -d '\r' < "$work/tool-detect.log")
    grep -Eq '^COM7  register at [0-9]+ baud: .+, serial number [0-9]+  \(\\Device\\Serial6\)$' \
      <<< "$out" || fail "tool: feliks detect did not find the register on COM7: $out"
    echo "tool: the installed feliks.exe lists COM7 and finds the register there:"
    grep '^COM7' <<< "$out" | sed 's/^/  /'
    kill "$emu_pid" 2> /dev/null
    wait "$emu_pid" 2> /dev/null
    emu_pid=""
  fi
  wine_step 300 tool-remove msiexec /x 'C:\FeliksRMK-machine.msi' /qn ||
    { cat "$work/tool-remove.log"; fail "tool: msiexec /x FeliksRMK-machine.msi"; }
  drive_files > "$work/files-after.txt"
  diff "$work/files-before.txt" "$work/files-after.txt" > "$work/files-left.txt" ||
    fail "tool: files left or removed after uninstalling: $(cat "$work/files-left.txt")"
  wine_step 60 tool-keys reg query 'HKLM\Software\VornEq'
  grep -qi 'FeliksRMK' "$work/tool-keys.log" && fail "tool: HKLM\Software\VornEq is still there"
  echo "tool: uninstalled; nothing left on drive C: or under HKLM\Software\VornEq"
}
if [ $parts = tool ]; then
  tool_part
  echo "msi test, tool ($arch): passed in $(($(date +%s) - started)) s"
  exit 0
fi
tool_part

# ---- the packages as msiinfo reads them ----
table() {  # package table: the rows of an exported table
  msiinfo export "$build/bin/$1" "$2" | tr -d '\r' | tail -n +4
}
for f in FeliksRMK.msi FeliksRMK-machine.msi; do
  grep -qx $'1251\t_ForceCodepage' <<< "$(msiinfo export "$build/bin/$f" _ForceCodepage | tr -d '\r\000')" ||
    fail "$f: the database code page is not 1251"
  grep -qx $'ProductName\tДрайвер ККМ Феликс-РМК' <<< "$(table "$f" Property)" ||
    fail "$f: the product name: $(table "$f" Property | grep ProductName)"
  grep -q $'^Driver\t\tДрайвер Феликс-РМК\t' <<< "$(table "$f" Feature)" ||
    fail "$f: the feature title: $(table "$f" Feature)"
  upgrade_code=$(table "$f" Property | awk -F '\t' '$1 == "UpgradeCode" { print $2 }')
  version=$(table "$f" Property | awk -F '\t' '$1 == "ProductVersion" { print $2 }')
  # Older products of any version up to this one, this one's own version included, are removed;
  # a newer one is only detected (and stops the installation).
  grep -qx "$upgrade_code		$version		513		WIX_UPGRADE_DETECTED" <<< "$(table "$f" Upgrade)" ||
    fail "$f: no row removing older versions: $(table "$f" Upgrade)"
  grep -qx "$upgrade_code	$version			2		WIX_DOWNGRADE_DETECTED" <<< "$(table "$f" Upgrade)" ||
    fail "$f: no row detecting newer versions: $(table "$f" Upgrade)"
done
echo "packages: code page 1251, Russian product name and feature title, upgrade rows"

# Later machine packages from the same sources: the next build (the version's last field one
# higher) and the next release (the third field one higher).
machine_code=$(table FeliksRMK-machine.msi Property | awk -F '\t' '$1 == "UpgradeCode" { print $2 }')
version=$(table FeliksRMK-machine.msi Property | awk -F '\t' '$1 == "ProductVersion" { print $2 }')
IFS=. read -r major minor patch build_number <<< "$version"
next_build=$major.$minor.$patch.$((build_number + 1))
next_release=$major.$minor.$((patch + 1)).$build_number
if [ "$arch" = win64 ]; then msi_arch=(-a x64 -D Win64=yes); else msi_arch=(-a x86 -D Win64=no); fi
for later in "$next_build" "$next_release"; do
  (cd "$build/bin" && bash "$root/src/win32/build_msi.sh" "$WINEPREFIX/drive_c/FeliksRMK-$later.msi" \
    "$root/src/win32/FeliksRMK.wxs" "${msi_arch[@]}" -D Scope=perMachine -D Version="$later" \
    -D DllPath=FeliksRMK.dll -D ToolPath=../tools/feliks/feliks.exe) > "$work/build-$later.log" 2>&1 ||
    { cat "$work/build-$later.log"; fail "the package of version $later could not be made"; }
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

# The products registered under the machine package's upgrade code, as Windows Installer lists
# them: "products N", then "product VERSION NAME" for each.
cat > "$work/products.vbs" << 'EOF'
Dim fso, out, installer, related, code
Set fso = CreateObject("Scripting.FileSystemObject")
Set out = fso.CreateTextFile(WScript.Arguments(0), True, True)
Set installer = CreateObject("WindowsInstaller.Installer")
Set related = installer.RelatedProducts(WScript.Arguments(1))
out.WriteLine "products " & related.Count
For Each code In related
  out.WriteLine "product " & installer.ProductInfo(code, "VersionString") & " " & _
    installer.ProductInfo(code, "ProductName")
Next
out.Close
EOF
sed 's/$/\r/' "$work/products.vbs" > "$WINEPREFIX/drive_c/products.vbs"
products() {  # report-name
  rm -f "$WINEPREFIX/drive_c/$1.txt"
  timeout 120 "${wine_cmd[@]}" cscript //nologo 'C:\products.vbs' "C:\\$1.txt" "$machine_code" \
    > "$work/$1.out" 2>&1 < /dev/null
  iconv -f UTF-16 -t UTF-8 "$WINEPREFIX/drive_c/$1.txt" 2> /dev/null | tr -d '\r'
}
expect_object() {  # step report-name
  local answer
  answer=$(probe "$2")
  grep -qx "made" <<< "$answer" || fail "$1: CreateObject(\"VornEq.FeliksRMK\"): $answer"
  grep -qx "GetDeviceInfo answered" <<< "$answer" || fail "$1: GetDeviceInfo: $answer"
  grep -qx "ProcessorName VornEq.FeliksRMK" <<< "$answer" ||
    fail "$1: GetDeviceInfo's processor name: $answer"
}
expect_one_product() {  # step version report-name
  local listed
  listed=$(products "$3")
  [ "$listed" = "$(printf 'products 1\nproduct %s Драйвер ККМ Феликс-РМК' "$2")" ] ||
    fail "$1: expected the one product $2, Windows Installer lists: $listed"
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
expect_object "per machine" installed
dll=$(find "$WINEPREFIX/drive_c" -path '*/Program Files*/VornEq/FeliksRMK/FeliksRMK.dll' | head -1)
[ -n "$dll" ] || fail "per machine: the DLL is not under Program Files"
expect_one_product "per machine" "$version" installed-products
echo "per machine: installed, object made by its ProgID, GetDeviceInfo answered"

# The next build, then the next release over it: each time the old product goes, the new one is
# the only one, the object answers.
for later in "$next_build" "$next_release"; do
  run_msiexec /i "FeliksRMK-$later.msi" "upgrade-$later"
  expect_one_product "upgrade to $later" "$later" "products-$later"
  expect_object "upgrade to $later" "object-$later"
  [ -f "$dll" ] || fail "upgrade to $later: the DLL is not under Program Files"
  echo "per machine: $later replaced the one before; one product registered, the object answers"
done
# The first package does not go over the release after it.
timeout 300 "${wine_cmd[@]}" msiexec /i 'C:\FeliksRMK-machine.msi' /qn > "$work/downgrade.log" 2>&1 &&
  fail "the older package $version installed over $next_release"
expect_one_product "downgrade refused" "$next_release" downgrade-products
expect_object "downgrade refused" downgrade
echo "per machine: $version refused over $next_release, which stays"
run_msiexec /x "FeliksRMK-$next_release.msi" machine-remove
[ -e "$dll" ] && fail "per machine: the DLL is still there after uninstalling"
[ -e "$(dirname "$dll")" ] && fail "per machine: the program folder is still there after uninstalling"
after_remove=$(probe removed)
grep -qx "no object" <<< "$after_remove" || fail "per machine: the ProgID still makes an object: $after_remove"
[ "$(products removed-products)" = "products 0" ] || fail "per machine: a product is still registered"
echo "per machine: uninstalled; file, folder and class gone"
echo "msi test ($arch): passed in $(($(date +%s) - started)) s"
