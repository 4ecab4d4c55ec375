#!/usr/bin/env bash
# Installs the build into a staging folder, as a package would, and checks
# what a desktop reads there: its own validators must report no error and no
# warning, and the desktop entry must start and show what was installed.
# Usage: validate_installed.sh CMAKE BUILD_DIR APP_ID
set -euo pipefail
cmake=$1 build=$2 id=$3

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
DESTDIR=$stage "$cmake" --install "$build" --prefix /usr >/dev/null
root=$stage/usr
desktop=$root/share/applications/$id.desktop
metainfo=$root/share/metainfo/$id.metainfo.xml

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

for file in "$desktop" "$metainfo"; do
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

((failures == 0)) && echo "installed files are valid"
exit $((failures > 0))
