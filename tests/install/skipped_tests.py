"""Lists the tests that CTest skipped in a build, each with its reason: its
"SKIP: <reason>" line, what GoogleTest printed after "Skipped", or else the
last line the test printed.
A test that skipped without saying why fails the check.

Usage: skipped_tests.py BUILD_LOG LAST_TEST_LOG
CTest's console summary names the skipped tests ("did not run ... (Skipped)");
its LastTest.log holds each test's output but records a skip as a pass.
"""

import re
import sys

# Names may hold spaces: GoogleTest's parameterised ones end in "# GetParam() = 1".
LISTED = re.compile(r"^\s+\d+ - ")
SKIPPED = re.compile(r"^\s+\d+ - (.+) \(Skipped\)$")
OUTPUT = re.compile(
    r'^\d+/\d+ Test: ([^\n]+)\n.*?^Output:\n-+\n(.*?)^<end of output>$',
    re.MULTILINE | re.DOTALL)
GTEST_SKIP = re.compile(r"^\S+:\d+: Skipped\n([^\[\n].*)$", re.MULTILINE)


def skipped_names(build_log):
    names = []
    listing = False
    for line in build_log.splitlines():
        if line.startswith("The following tests did not run:"):
            listing = True
        elif listing and LISTED.match(line):
            match = SKIPPED.match(line)  # not the disabled ones
            if match:
                names.append(match.group(1))
        else:
            listing = False
    return names


def skip_reason(output):
    for line in output.splitlines():
        if line.startswith("SKIP: "):
            return line.removeprefix("SKIP: ").strip()
    match = GTEST_SKIP.search(output)
    if match:
        return match.group(1).strip()
    if "[  SKIPPED ]" in output:
        return ""  # GTEST_SKIP() with no message
    lines = [line.strip() for line in output.splitlines() if line.strip()]
    return lines[-1] if lines else ""


def main(build_log_path, last_test_log_path):
    with open(build_log_path, encoding="utf-8", errors="replace") as log:
        names = skipped_names(log.read())
    with open(last_test_log_path, encoding="utf-8", errors="replace") as log:
        outputs = dict(OUTPUT.findall(log.read()))
    silent = []
    for name in names:
        reason = skip_reason(outputs.get(name, ""))
        if reason:
            print(f"skipped {name}: {reason}")
        else:
            silent.append(name)
    for name in silent:
        print(f"FAIL: {name} skipped without saying why", file=sys.stderr)
    return 1 if silent else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
