#!/usr/bin/env bash
# Builds the Debian package and has Debian's checker, lintian, find nothing in
# it; installs it into this system with apt, checks the installed program's
# hardening, starts the program on an X server of its own, closes it as a
# desktop would, and removes the package again, whatever happens in between.
# Usage: deb_package.sh CPACK BUILD_DIR VERSION
set -euo pipefail
cpack=$1 build=$2 version=$3
here=$(dirname "$0")
readonly package=kelsor
readonly program=/usr/bin/kelsor
# The window's title, as the panel's stored design sets it.
title=$(python3 "$here/../support/design.py" Form1 Caption)
readonly title

as_root=()
source "$here/../support/needs.sh"
require_programs dpkg-deb dpkg-shlibdeps dpkg-query lintian apt-get readelf Xvfb xdotool xprop
if [[ $(id -u) -ne 0 ]]; then
    sudo -n true 2>/dev/null ||
        skip "needs root or passwordless sudo, to install a package into the system"
    as_root=(sudo -n)
fi

# Other builds on this machine may run the same test: one at a time.
exec 9>/tmp/kelsor-deb-test.lock
flock 9

if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    echo "FAIL: a $package package is installed already; this test would replace and" \
        "then remove it. Remove it first: apt-get remove $package" >&2
    exit 1
fi

work=$(mktemp -d)
chmod 755 "$work" # apt reads the package as its own unprivileged user
installed=false
xvfb_pid=
kelsor_pid=
cleanup() {
    set +e
    [[ -n $kelsor_pid ]] && kill -KILL "$kelsor_pid" 2>/dev/null
    [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
    if $installed; then
        DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get remove -y -qq "$package" >/dev/null ||
            echo "FAIL: could not remove the $package package" >&2
    fi
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

echo "== building the package"
"$cpack" --config "$build/CPackConfig.cmake" -G DEB -B "$work" >"$work/cpack.log" ||
    { cat "$work/cpack.log"; fail "cpack failed"; }
deb=$(find "$work" -maxdepth 1 -name "${package}_*.deb")
[[ -f $deb ]] || fail "cpack made no .deb"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
[[ $(dpkg-deb -f "$deb" Version) == "$version" ]] || fail "the package's version is not $version"
[[ $depends == *libqt6widgets6* ]] || fail "the libraries were not taken from the binary"
[[ $depends != *opengl* && $depends != *mesa* ]] || fail "the window needs no OpenGL: $depends"
[[ $depends == *"fonts-vlgothic | fonts-ipafont-gothic"* ]] || fail "no Japanese font"
recommends=$(dpkg-deb -f "$deb" Recommends)
echo "Recommends: $recommends"
[[ $recommends == *qt6-wayland* ]] || fail "Qt's Wayland plugin is not recommended"
[[ $recommends == *udisks2* ]] || fail "the disk service, which unmounts a disc, is not recommended"

echo "== lintian --pedantic -I"
# Every tag counts, the pedantic and informational ones included. lintian
# warns when run as root, so root has it run as nobody.
chmod a+r "$deb"
lintian_user=()
[[ $(id -u) -eq 0 ]] && lintian_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups --reset-env)
if ! report=$("${lintian_user[@]}" lintian --pedantic -I "$deb" 2>&1) || [[ -n $report ]]; then
    echo "$report"
    fail "lintian reports problems"
fi

echo "== installing $(basename "$deb")"
installed=true
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends \
    -o DPkg::Lock::Timeout=120 "$deb" >"$work/apt.log" 2>&1 ||
    { cat "$work/apt.log"; fail "apt-get install failed"; }
for file in "$program" /usr/share/applications/io.github.kelsor.kelsor.desktop \
    /usr/share/metainfo/io.github.kelsor.kelsor.metainfo.xml \
    /usr/share/icons/hicolor/scalable/apps/kelsor.svg; do
    [[ -e $file ]] || fail "$file was not installed"
done
bash "$here/check_hardening.sh" "$program" || fail "$program is not hardened"

echo "== starting $program"
# The first display number of its range that no other server holds.
display=
for number in $(seq 40 59); do
    [[ -e /tmp/.X$number-lock || -e /tmp/.X11-unix/X$number ]] && continue
    Xvfb ":$number" -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 50); do
        [[ -S /tmp/.X11-unix/X$number ]] && break
        kill -0 "$xvfb_pid" 2>/dev/null || break
        sleep 0.1
    done
    if [[ -S /tmp/.X11-unix/X$number ]] && kill -0 "$xvfb_pid" 2>/dev/null; then
        display=:$number
        break
    fi
    wait "$xvfb_pid" 2>/dev/null || true
    xvfb_pid=
done
[[ -n $display ]] || fail "no X server could be started"
export DISPLAY=$display
unset WAYLAND_DISPLAY QT_QPA_PLATFORM

# Started from a neutral folder, so nothing of the build is near it.
(cd / && exec "$program") >"$work/kelsor.log" 2>&1 &
kelsor_pid=$!
window=$(timeout 30 xdotool search --sync --onlyvisible --pid "$kelsor_pid" --name . | head -n 1) ||
    { cat "$work/kelsor.log"; fail "no window appeared within 30 s"; }
name=$(xprop -id "$window" _NET_WM_NAME)
echo "$name"
[[ $name == "_NET_WM_NAME(UTF8_STRING) = \"$title\"" ]] || fail "the window's title is wrong"

echo "== closing it"
kill -TERM "$kelsor_pid"
status=0
wait "$kelsor_pid" || status=$?
kelsor_pid=
cat "$work/kelsor.log"
((status == 0)) || fail "the program ended with exit code $status"

echo "== removing the package"
installed=false
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get remove -y -qq -o DPkg::Lock::Timeout=120 \
    "$package" >"$work/apt.log" 2>&1 || { cat "$work/apt.log"; fail "apt-get remove failed"; }
[[ ! -e $program ]] || fail "$program is still there after removal"
echo "the package installs, runs and removes cleanly"
