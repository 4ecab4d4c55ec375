#!/usr/bin/env python3
"""The door panel's window on a private Xvfb, driven and read like a user would.

`xvfb [--env NAME=VALUE]... -- COMMAND...` runs a command on a fresh server.
Every other subcommand is a case: it starts its own server, runs the program
(as shipped, or a test build from tests/support and tests/window) and checks
what it does with real pointer events, signals, arguments and displays.
"""

from __future__ import annotations

import argparse
import os
import subprocess
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "support"))

from needs import X_LIBRARIES, X_PROGRAMS, require_libraries, require_programs  # noqa: E402

# Before xtest, which loads the X libraries as it is imported.
require_libraries(*X_LIBRARIES)

import lifecycle_cases  # noqa: E402
import pointer_cases  # noqa: E402
from program import Binaries  # noqa: E402
from xtest import Xvfb, display_range, run_case  # noqa: E402

CASES = {
    "pointer": pointer_cases.case_pointer,
    "pointer_scale2": pointer_cases.case_pointer_scale2,
    "cursor": pointer_cases.case_cursor,
    "cursor_scene": pointer_cases.case_cursor_scene,
    "held_door": pointer_cases.case_held_door,
    "held_door_ended": pointer_cases.case_held_door_ended,
    "handler_failures": lifecycle_cases.case_handler_failures,
    "startup_failures": lifecycle_cases.case_startup_failures,
    "signals": lifecycle_cases.case_signals,
    "arguments": lifecycle_cases.case_arguments,
    "no_display": lifecycle_cases.case_no_display,
    "no_opengl": lifecycle_cases.case_no_opengl,
}


def run_command(displays: range, env: list[str], command: list[str]) -> int:
    with Xvfb(displays) as xserver:
        extra = dict(item.split("=", 1) for item in env)
        return subprocess.run(command, env=xserver.env(**extra)).returncode


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--displays", type=display_range, default=range(20, 40))
    parser.add_argument("--kelsor")
    parser.add_argument("--recording")
    parser.add_argument("--failing-start")
    parser.add_argument("--env", action="append", default=[])
    parser.add_argument("case", choices=["xvfb", *CASES])
    parser.add_argument("command", nargs="*")
    args = parser.parse_args()

    if args.case == "xvfb":
        require_programs("Xvfb")
        return run_command(args.displays, args.env, args.command)
    require_programs(*X_PROGRAMS)
    binaries = Binaries(*(os.path.abspath(path) for path in
                          (args.kelsor, args.recording, args.failing_start)))
    with Xvfb(args.displays) as xserver:
        return run_case(args.case, lambda: CASES[args.case](xserver, binaries))


if __name__ == "__main__":
    sys.exit(main())
