#!/usr/bin/env bash
# Checks that a program carries the protections Debian builds into its
# packages, as the loader and readelf see them, and nothing it need not carry.
# Usage: check_hardening.sh PROGRAM
set -euo pipefail
program=$1

failures=0
fail() {
    echo "FAIL: $program: $*" >&2
    failures=$((failures + 1))
}

header=$(readelf -h "$program")
dynamic=$(readelf -d "$program")
segments=$(readelf -lW "$program")
sections=$(readelf -SW "$program")
symbols=$(readelf --dyn-syms -W "$program" | awk '$7 == "UND" { sub(/@.*/, "", $8); print $8 }')

# A position-independent executable: loaded at a random address.
grep -Eq 'Type: +DYN' <<<"$header" || fail "not position-independent (Type is not DYN)"
grep -Eq '\(FLAGS_1\) .*\bPIE\b' <<<"$dynamic" || fail "no PIE flag in the dynamic section"
# Full RELRO: relocations resolved at load time, then made read-only.
grep -Eq '^ +GNU_RELRO ' <<<"$segments" || fail "no GNU_RELRO segment"
grep -Eq '\(FLAGS\) .*\bBIND_NOW\b|\(FLAGS_1\) .*\bNOW\b' <<<"$dynamic" ||
    fail "symbols are bound lazily (no BIND_NOW)"
# Stack protection and checked string and memory functions.
grep -qx '__stack_chk_fail' <<<"$symbols" || fail "no stack protection (__stack_chk_fail)"
checked=$(grep -E '^__.+_chk$' <<<"$symbols" | grep -vx '__stack_chk_fail' | tr '\n' ' ' || true)
[[ -n $checked ]] || fail "no checked functions (*_chk): not built with _FORTIFY_SOURCE"
# The compiler's version string.
! grep -q ' \.comment ' <<<"$sections" || fail "has a .comment section"

if ((failures == 0)); then
    echo "$program: PIE, full RELRO, stack protector; checked: $checked"
fi
exit $((failures > 0))
