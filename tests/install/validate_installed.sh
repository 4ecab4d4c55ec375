#!/usr/bin/env bash
# Installs the build into a staging folder, as a package would, and checks
# what a desktop reads there: its own validators must report no error and no
# warning, and the desktop entry must start and show what was installed. The
# manual page must read cleanly, and the metainfo, the changelog and the
# manual page must all name the project's version.
# Usage: validate_installed.sh CMAKE BUILD_DIR APP_ID VERSION
set -euo pipefail
cmake=$1 build=$2 id=$3 version=$4
source "$(dirname "$0")/../support/needs.sh"
require_programs desktop-file-validate appstreamcli man lexgrog col zcat dpkg-parsechangelog

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
DESTDIR=$stage "$cmake" --install "$build" --prefix /usr >/dev/null
root=$stage/usr
desktop=$root/share/applications/$id.desktop
metainfo=$root/share/metainfo/$id.metainfo.xml
page=$root/share/man/man1/kelsor.1.gz
changelog=$root/share/doc/kelsor/changelog.gz

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

for file in "$desktop" "$metainfo" "$page" "$changelog"; do
    [[ -f $file ]] || fail "not installed: ${file#"$stage"}"
done
((failures == 0)) || exit 1

# Not even a hint: two main categories, for one, would list kelsor twice in menus.
if ! report=$(desktop-file-validate "$desktop" 2>&1); then
    fail "desktop-file-validate failed"
fi
if [[ -n $report ]]; then
    echo "$report"
    fail "desktop-file-validate reports problems"
fi

# --strict fails on every issue above the pedantic ones. The tree check also
# reads the desktop entry that the metainfo names as its launchable.
appstreamcli validate-tree --no-net --strict --explain "$stage" ||
    fail "appstreamcli validate-tree reports problems"

# The entry must start the installed program and show the installed icon.
entry() { sed -n "s/^$1=//p" "$desktop" | head -n 1; }
exec_name=$(entry Exec)
exec_name=${exec_name%% *}
[[ -x $root/bin/$exec_name ]] || fail "Exec=$exec_name is not an installed program"
icon=$(entry Icon)
svg=$root/share/icons/hicolor/scalable/apps/$icon.svg
if [[ ! -f $svg ]]; then
    fail "Icon=$icon has no scalable icon in hicolor"
elif ! python3 -c 'import sys, xml.etree.ElementTree as T
root = T.parse(sys.argv[1]).getroot()
sys.exit(root.tag != "{http://www.w3.org/2000/svg}svg")' "$svg"; then
    fail "${svg#"$stage"} is not an SVG document"
fi

# The manual page, read the way lintian reads it (120 columns) and on a
# terminal's 80: groff's warnings included.
for width in 80 120; do
    warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=$width \
        man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null || true)
    if [[ -n $warnings ]]; then
        echo "$warnings"
        fail "man --warnings reports problems in the manual page at $width columns"
    fi
done
text=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -E UTF-8 -l "$page" 2>&1 | col -bx || true)
whatis=$(lexgrog "$page" || true)
[[ $whatis == *'"kelsor - '* ]] || fail "the manual page has no whatis line for kelsor: $whatis"
for heading in NAME SYNOPSIS DESCRIPTION 'EXIT STATUS' ENVIRONMENT FILES 'SEE ALSO'; do
    grep -qx "$heading" <<<"$text" || fail "the manual page has no $heading section"
done
for mention in QT_QPA_PLATFORM WAYLAND_DISPLAY ' DISPLAY' /dev/cdrom udisks2 polkit SIGTERM \
    'eject(1)' 'udisksctl(1)' "kelsor $version"; do
    grep -qF -- "$mention" <<<"$text" || fail "the manual page does not mention $mention"
done

# One version everywhere, and one date for it.
release=$(python3 -c 'import sys, xml.etree.ElementTree as T
release = T.parse(sys.argv[1]).getroot().find("releases/release")
print(release.get("version"), release.get("date"))' "$metainfo")
zcat "$changelog" >"$stage/changelog"
entry=$(dpkg-parsechangelog -l "$stage/changelog" -S Version)
entry_date=$(date -u -d "@$(dpkg-parsechangelog -l "$stage/changelog" -S Timestamp)" +%F)
[[ $entry == "$version" ]] || fail "the changelog's latest entry is $entry, not $version"
[[ $release == "$version $entry_date" ]] ||
    fail "the metainfo's release is \"$release\", not \"$version $entry_date\""
# The manual page's footer: "kelsor 1.0.0.0   September 27, 2012   KELSOR(1)".
page_date=$(LC_ALL=C date -u -d "$entry_date" '+%B %-d, %Y')
[[ $(grep -v '^$' <<<"$text" | tail -n 1) == *" $page_date "* ]] ||
    fail "the manual page is not dated $page_date, as the changelog's latest entry"

# The name and summary a Japanese desktop shows, the same in the menu and in
# the software centre.
japanese=$(python3 -c 'import sys, xml.etree.ElementTree as T
root = T.parse(sys.argv[1]).getroot()
lang = "{http://www.w3.org/XML/1998/namespace}lang"
for tag in "name", "summary":
    print(next((e.text for e in root.findall(tag) if e.get(lang) == "ja"), ""))' "$metainfo")
[[ $japanese == "$(entry 'Name\[ja\]')"$'\n'"$(entry 'Comment\[ja\]')" && -n $(entry 'Name\[ja\]') ]] ||
    fail "the Japanese name and summary of the metainfo and the desktop entry differ or are missing"

((failures == 0)) && echo "installed files are valid"
exit $((failures > 0))
