#!/usr/bin/env bash
# Builds the tree as a distribution does: a copy of the sources with a minimal
# debian/ of debhelper 13 (tests/install/debian/), built by
# `dpkg-buildpackage -b -us -uc` as an unprivileged user, in a network
# namespace of its own, with no display and no session bus; debhelper runs
# the whole test suite inside. Then Debian's build-log checker (blhc) and
# lintian must find nothing. Needs root, for the user and the namespace.
# Exits 77 (skipped) when something it needs is missing.
# Usage: distribution_build.sh SOURCE_DIR VERSION
set -euo pipefail
source_dir=$(realpath "$1")
version=$2
here=$(dirname "$(realpath "$0")")
readonly user=kelsor-build
readonly package=kelsor-distribution-check

# shellcheck source=../support/needs.sh
source "$here/../support/needs.sh"
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

((EUID == 0)) || skip "needs root, to create the build user and a network namespace"
for tool in dpkg-buildpackage:dpkg-dev dh:debhelper blhc:blhc lintian:lintian \
    setpriv:util-linux unshare:util-linux useradd:passwd ip:iproute2; do
    command -v "${tool%%:*}" >/dev/null || skip "needs ${tool%%:*} (package ${tool#*:})"
done
unshare --net true 2>/dev/null || skip "cannot create a network namespace here"

# One such build at a time: they share the build user.
exec 9>/tmp/kelsor-distribution-build.lock
flock 9

work=$(mktemp -d)
created_user=false
cleanup() {
    set +e
    rm -rf "$work"
    $created_user && userdel "$user"
}
trap cleanup EXIT

if ! id "$user" >/dev/null 2>&1; then
    useradd --system --user-group --home-dir /nonexistent --no-create-home \
        --shell /usr/sbin/nologin "$user"
    created_user=true
fi

# The sources as the version control system has them (with what is new and not
# ignored), without any build folder.
tree=$work/kelsor-$version
mkdir "$tree"
if git -C "$source_dir" rev-parse --show-toplevel >/dev/null 2>&1; then
    (cd "$source_dir" && git ls-files -z --cached --others --exclude-standard |
        while IFS= read -r -d '' file; do if [[ -e $file ]]; then printf '%s\0' "$file"; fi; done |
        tar --null --verbatim-files-from -T - -cf -) | tar -C "$tree" -xf -
else
    tar -C "$source_dir" --exclude='./build*' --exclude=./.git -cf - . | tar -C "$tree" -xf -
fi
[[ ! -e $tree/debian ]] || fail "the source tree has a debian/ of its own"

# The packaging: the build and test dependencies from the project's own lists
# (the tests' marked nocheck, as a packager would), and one changelog entry
# for the project's version, dated as its own latest entry.
cp -r "$here/debian" "$tree/debian"
depends() {
    sed -e '/^#/d' -e '/^$/d' "$1" | sort -u | sed "s/\$/$2,/; s/^/ /"
}
build_depends=$({
    depends "$source_dir/scripts/packages-build.txt" ''
    depends "$source_dir/scripts/packages-test.txt" ' <!nocheck>'
} | sed '$ s/,$//')
python3 -c 'import sys
template, depends = sys.argv[1:]
sys.stdout.write(open(template).read().replace("@BUILD_DEPENDS@\n", depends + "\n"))' \
    "$tree/debian/control.in" "$build_depends" >"$tree/debian/control"
rm "$tree/debian/control.in"
upstream_changelog=$source_dir/packaging/changelog
[[ $(dpkg-parsechangelog -l "$upstream_changelog" -S Version) == "$version" ]] ||
    fail "packaging/changelog's latest entry is not for $version"
cat >"$tree/debian/changelog" <<EOF
$package ($version) unstable; urgency=medium

  * The upstream tree, built as a distribution builds it.

 -- $(dpkg-parsechangelog -l "$upstream_changelog" -S Maintainer)  $(dpkg-parsechangelog -l "$upstream_changelog" -S Date)
EOF

chown -R "$user:$user" "$work"
jobs=${KELSOR_DISTRIBUTION_BUILD_JOBS:-$(nproc)}
as_builder=(setpriv --reuid="$user" --regid="$user" --init-groups
    env -i PATH=/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin HOME=/nonexistent LANG=C.UTF-8
    "DEB_BUILD_OPTIONS=parallel=$jobs")

echo "== dpkg-buildpackage -b -us -uc as $user, offline, parallel=$jobs"
log=$work/build.log
start=$SECONDS
status=0
# Only the loopback interface, as on Debian's build machines. A process
# namespace of its own too: whatever a test leaves running ends with the build
# (and sh, its first process, reaps what is left to it meanwhile).
(cd "$tree" && unshare --net --pid --fork --kill-child --mount-proc -- sh -c 'ip link set lo up && "$@"; exit $?' sh \
    "${as_builder[@]}" dpkg-buildpackage -b -us -uc) >"$log" 2>&1 || status=$?
echo "took $((SECONDS - start)) s"

# What each test that skipped inside said, from CTest's own record.
results=$(find "$tree" -path '*/Testing/Temporary/LastTest.log' -print -quit)
if [[ -n $results ]]; then
    python3 "$here/skipped_tests.py" "$log" "$results" || status=1
fi
if ((status != 0)); then
    # The whole log stays beside the test's other output, for a closer look.
    cp "$log" "$PWD/distribution_build.log" 2>/dev/null &&
        echo "the build's log: $PWD/distribution_build.log"
    if grep -q 'tests passed, ' "$log"; then
        # CTest's last summary onwards.
        awk '/tests passed, / { text = "" } { text = text $0 "\n" } END { printf "%s", text }' "$log" |
            head -n 80
    else
        tail -n 80 "$log"
    fi
    fail "dpkg-buildpackage failed (exit code $status)"
fi
[[ -n $results ]] || fail "the build ran no tests"

failures=0
echo "== blhc --all"
if ! report=$(blhc --all --line-numbers "$log" 2>&1) || [[ -n $report ]]; then
    echo "$report"
    echo "FAIL: blhc finds flags missing in the build log" >&2
    failures=$((failures + 1))
fi

echo "== lintian --pedantic -I"
changes=$(find "$work" -maxdepth 1 -name "${package}_*.changes")
[[ -f $changes ]] || fail "dpkg-buildpackage made no .changes"
if ! report=$("${as_builder[@]}" lintian --pedantic -I "$changes" 2>&1) || [[ -n $report ]]; then
    echo "$report"
    echo "FAIL: lintian reports problems" >&2
    failures=$((failures + 1))
fi

deb=$(find "$work" -maxdepth 1 -name "${package}_${version}_*.deb")
[[ -f $deb ]] || fail "no ${package} package was built"
contents=$(dpkg-deb -c "$deb")
for file in ./usr/bin/kelsor ./usr/share/applications/io.github.kelsor.kelsor.desktop \
    ./usr/share/metainfo/io.github.kelsor.kelsor.metainfo.xml \
    ./usr/share/icons/hicolor/scalable/apps/kelsor.svg ./usr/share/man/man1/kelsor.1.gz; do
    grep -qF " $file" <<<"$contents" || {
        echo "FAIL: the package does not hold $file" >&2
        failures=$((failures + 1))
    }
done

((failures == 0)) && echo "built, tested, and checked cleanly as a distribution builds it"
exit $((failures > 0))
