#!/usr/bin/env bash
# Builds the Debian package twice from the same sources, by the recipe in
# docs/INSTALL.md (the release preset), in two build folders of different
# names and depths at the same time, and checks that the two packages are the
# same bytes.
# Usage: reproducible.sh CMAKE CPACK SOURCE_DIR
set -euo pipefail
cmake=$1 cpack=$2 source=$3
source "$(dirname "$0")/../support/needs.sh"
require_programs ninja dpkg-deb dpkg-shlibdeps

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The time of the last commit, as the recipe has it; any fixed time would do
# for the comparison, so a tree that git cannot read takes the time now.
SOURCE_DATE_EPOCH=$(git -C "$source" log -1 --format=%ct 2>/dev/null) ||
    SOURCE_DATE_EPOCH=$(date +%s)
export SOURCE_DATE_EPOCH
echo "SOURCE_DATE_EPOCH=$SOURCE_DATE_EPOCH"

# Each build's jobs; the two builds run side by side.
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-1}
package() {
    local build=$1
    "$cmake" -S "$source" --preset release -B "$build" &&
        "$cmake" --build "$build" --parallel "$jobs" &&
        (cd "$build" && "$cpack" -G DEB)
}

# The second folder's path is longer and one level deeper than the first's.
first=$work/build
second=$work/another/build-again
builds=("$first" "$second")
pids=()
for build in "${builds[@]}"; do
    echo "== building in $build"
    mkdir -p "$build"
    package "$build" >"$build.log" 2>&1 &
    pids+=($!)
done
failed=()
for i in "${!builds[@]}"; do
    wait "${pids[i]}" || failed+=("${builds[i]}")
done
for build in "${failed[@]}"; do
    tail -n 50 "$build.log"
    fail "the build in $build failed"
done

debs=()
for build in "${builds[@]}"; do
    deb=$(find "$build" -maxdepth 1 -name 'kelsor_*.deb')
    [[ -f $deb ]] || fail "no package was made in $build"
    debs+=("$deb")
done

if ! cmp "${debs[@]}"; then
    if command -v diffoscope >/dev/null; then
        diffoscope --text - --max-report-size 200000 "${debs[@]}" | head -n 200 || true
    fi
    fail "the two packages differ"
fi

# No time in the package later than the commit's: neither of its members nor
# of the files in them.
python3 - "$SOURCE_DATE_EPOCH" "${debs[0]}" <<'EOF' || fail "the package has times later than SOURCE_DATE_EPOCH"
import io, sys, tarfile
limit, data = int(sys.argv[1]), open(sys.argv[2], "rb").read()
if not data.startswith(b"!<arch>\n"):
    sys.exit(f"{sys.argv[2]} is no ar archive")
late, pos = [], 8
while pos < len(data):
    header = data[pos:pos + 60]
    name, mtime, size = header[:16].decode().strip(), int(header[16:28]), int(header[48:58])
    body = data[pos + 60:pos + 60 + size]
    pos += 60 + size + size % 2
    late += [name] if mtime > limit else []
    if name.startswith(("control.tar", "data.tar")):
        with tarfile.open(fileobj=io.BytesIO(body)) as tar:
            late += [f"{name}: {m.name}" for m in tar if m.mtime > limit]
if late:
    sys.exit("\n".join(late))
EOF
echo "$(basename "${debs[0]}"): the same $(stat -c %s "${debs[0]}") bytes from both folders"
