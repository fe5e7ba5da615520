#!/usr/bin/env bash
# Builds one installer from FeliksRMK.wxs with wixl and finishes what wixl leaves undone:
#
# - The database code page. wixl writes the string pool with code page 0 and converts every text
#   through the code page of the build machine's language, which drops Cyrillic letters on an
#   English or C locale (the product name and the feature title came out empty). Here wixl runs
#   with the Russian Windows language, so the texts go into the pool in code page 1251, and the
#   pool is then marked 1251 (the _ForceCodepage import), so Windows reads them back as written.
# - The summary's subject, which wixl stores as UTF-8 although the summary says 1251: rewritten in
#   1251.
# - Upgrades within one version. Windows Installer compares only the first three fields of a
#   version and wixl has no AllowSameVersionUpgrades, so a build that differs only in its fourth
#   field (FELIKS_BUILD_NUMBER) would be installed beside the old one. The row that finds the
#   products to remove gets an inclusive maximum (its own version).
#
# The result is checked with msiinfo: the build fails rather than ship a nameless package.
#
# Usage (in the folder holding the DLL, as wixl takes file sources relative to it):
#   build_msi.sh OUTPUT.msi FeliksRMK.wxs [wixl options: -a, -D ...]
# Environment: WIXL, MSIBUILD, MSIINFO (default: found on PATH).
set -euo pipefail

output=$1
wxs=$2
shift 2
wixl=${WIXL:-wixl}
msibuild=${MSIBUILD:-msibuild}
msiinfo=${MSIINFO:-msiinfo}

fail() {
  echo "build_msi.sh: $output: $*" >&2
  rm -f "$output"
  exit 1
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
output=$(cd "$(dirname "$output")" && pwd)/$(basename "$output")

# libgsf takes the Windows language from WINDOWS_LANGUAGE before the locale.
export WINDOWS_LANGUAGE=ru_RU LC_ALL=C
"$wixl" "$@" -o "$output" "$wxs"

property() {  # name: its value in the Property table
  local rows
  rows=$("$msiinfo" export "$output" Property | tr -d '\r')
  awk -F '\t' -v name="$1" '$1 == name { print $2 }' <<< "$rows"
}
upgrade_code=$(property UpgradeCode)
version=$(property ProductVersion)
[ -n "$upgrade_code" ] && [ -n "$version" ] || fail "no UpgradeCode or ProductVersion"
msiinfo_summary=$("$msiinfo" suminfo "$output")
subject=$(sed -n 's/^Subject: //p' <<< "$msiinfo_summary")
author=$(sed -n 's/^Author: //p' <<< "$msiinfo_summary")

printf '\r\n\r\n1251\t_ForceCodepage\r\n' > "$work/_ForceCodepage.idt"
upgrade_row="'$upgrade_code', '$version', 513, 'WIX_UPGRADE_DETECTED'"  # 513: migrate, max inclusive
(
  cd "$work"
  "$msibuild" "$output" -i _ForceCodepage.idt \
    -q "DELETE FROM \`Upgrade\` WHERE \`ActionProperty\` = 'WIX_UPGRADE_DETECTED'" \
    -q "INSERT INTO \`Upgrade\` (\`UpgradeCode\`, \`VersionMax\`, \`Attributes\`, \`ActionProperty\`) VALUES ($upgrade_row)" \
    -s "$(iconv -f UTF-8 -t CP1251 <<< "$subject")" "$author"
) || fail "msibuild could not finish the package"

# The check: code page 1251, a product name and a feature title with letters in them, the
# upgrade row as written. (Each table is read whole before it is searched: grep -q would stop
# msiinfo early and fail the pipe.)
table() { "$msiinfo" export "$output" "$1" | tr -d '\r\000'; }
grep -q "^1251	_ForceCodepage" <<< "$(table _ForceCodepage)" ||
  fail "the database code page is not 1251"
[ -n "$(property ProductName)" ] || fail "the product name is empty"
awk -F '\t' 'NR > 3 && $3 == "" { bad = 1 } END { exit bad }' <<< "$(table Feature)" ||
  fail "a feature has no title"
grep -q "	513		WIX_UPGRADE_DETECTED$" <<< "$(table Upgrade)" ||
  fail "the upgrade row was not rewritten"
