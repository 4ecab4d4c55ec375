# What a test needs of the machine, for the shell tests (as needs.py for the
# Python ones): where something is missing, "SKIP: <reason>" and exit 77,
# which CTest counts as skipped (SKIP_RETURN_CODE).

skip() {
    echo "SKIP: $*"
    exit 77
}

require_programs() {
    local lacking=() needed
    for needed in "$@"; do
        command -v "$needed" >/dev/null || lacking+=("$needed")
    done
    local list=${lacking[*]}
    ((${#lacking[@]} == 0)) || skip "needs ${list// /, } (not found on PATH)"
}
