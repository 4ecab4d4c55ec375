#!/usr/bin/env python3
"""The benchmark runs through and gives every figure: bench/run.py --smoke
(each measurement once, a few clicks and frames) on the build's programs, its
figures read back from the JSON it writes and its report checked for a figure
it could not give. No figure's value is checked: speed is the benchmark's to
measure, never a test's.

Usage: bench_smoke.py --build DIR (made with KELSOR_BENCH=ON)
"""

from __future__ import annotations

import argparse
import json
import math
import re
import subprocess
import sys
import tempfile
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tests" / "support"))
sys.path.insert(0, str(ROOT / "bench"))

from needs import (X_LIBRARIES, require, require_libraries, require_loop_devices,  # noqa: E402
                   require_programs, require_root)

require_root("the benchmark gives the program a drive of its own in a mount namespace")
require_programs("Xvfb", "strace", "unshare", "losetup", "mount")
require_loop_devices()
require_libraries(*X_LIBRARIES)
require("tracefs" in Path("/proc/filesystems").read_text(),
        "needs the kernel's trace file system (tracefs), which times the door ioctls")

from frame_times import FIELDS, FRAME_SIZES  # noqa: E402
from measure import LARGE_WINDOWS, SMOKE  # noqa: E402
from xtest import check, run_case  # noqa: E402

PROGRAMS = ("kelsor", "baseline")
NOT_A_NUMBER = re.compile(r"\bnan\b")


def finite(values: list) -> bool:
    return bool(values) and all(isinstance(v, (int, float)) and math.isfinite(v) for v in values)


def check_plain(figures: dict) -> None:
    for program in PROGRAMS:
        for figure in ("startup", "rss", "idle"):
            values = figures["plain"][program].get(figure, [])
            check(len(values) == SMOKE.runs and finite(values),
                  f"plain runs of {program}: {figure} is {values}")


def check_frames(figures: dict) -> None:
    rows = figures["frames"]["after"]
    check([tuple(row["size"]) for row in rows] == list(FRAME_SIZES),
          f"frame times for {[row['size'] for row in rows]}")
    for row in rows:
        for figure in FIELDS:
            check(row[figure] is not None and len(row[figure]) == 2 and finite(row[figure]),
                  f"frame times at {row['size']}: {figure} is {row[figure]}")


def check_feedback(figures: dict) -> None:
    feedback = figures["feedback"]
    for program in PROGRAMS:
        check(finite(feedback[program]["picture"]), f"no click of {program} showed a picture")
    for figure in ("ioctl", "after_picture"):
        check(finite(feedback["kelsor"][figure]), f"kelsor's clicks: {figure} is none")
    check(feedback["kelsor"]["commands"][:1] == ["CDROMCLOSETRAY"],
          f"kelsor's door ioctls: {feedback['kelsor']['commands']}")


def check_door_calls(figures: dict) -> None:
    calls = figures["door_calls"] or []
    check(any(call.startswith("ioctl(") for call in calls), f"the door command's calls: {calls}")


def check_large(figures: dict) -> None:
    windows = figures["large"]
    check([tuple(w["window"]) for w in windows] == list(LARGE_WINDOWS),
          f"4K windows {[w['window'] for w in windows]}")
    for window in windows:
        for program in PROGRAMS:
            seen = [p for p in window["programs"][program] if p is not None]
            check(finite(seen), f"no click of {program} at {window['window']} showed a picture")


def check_report(text: str) -> None:
    # A figure that could not be worked out is printed as nan.
    missing = [line for line in text.splitlines() if NOT_A_NUMBER.search(line)]
    check(not missing, "figures missing from the report:\n" + "\n".join(missing))
    check(text.count(" | after | ") == len(FRAME_SIZES), "the frame table lacks a size")


# Each part of a run, and what its figures must hold.
PARTS = {
    "plain": check_plain,
    "frames": check_frames,
    "feedback": check_feedback,
    "door_calls": check_door_calls,
    "large": check_large,
}


def smoke(build: Path) -> None:
    with tempfile.TemporaryDirectory(prefix="kelsor-bench-smoke-") as work:
        figures_file, report_file = Path(work) / "figures.json", Path(work) / "report.md"
        result = subprocess.run(
            [sys.executable, "-B", str(ROOT / "bench" / "run.py"), "--build", str(build),
             "--smoke", "--work", work, "--figures", str(figures_file),
             "--output", str(report_file)],
            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, timeout=600)
        check(result.returncode == 0,
              f"bench/run.py ended with {result.returncode}:\n{result.stderr[-3000:]}")
        figures = json.loads(figures_file.read_text())
        for part, check_part in PARTS.items():
            check(part in figures, f"no {part} figures, only {sorted(figures)}")
            check_part(figures)
        check_report(report_file.read_text())


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", required=True, type=Path)
    args = parser.parse_args()
    return run_case("bench.smoke", lambda: smoke(args.build.resolve()))


if __name__ == "__main__":
    sys.exit(main())
