#!/usr/bin/env python3
"""The door panel's window on real headless Wayland compositors, driven and
read like a user would.

Each case starts its own compositor (sway, or weston where the compositor
leaves the decorations to the window), runs the program or a test build
(tests/support), and checks what it does with real pointer events from the
compositor's seat, in pictures of the compositor's output.
"""

from __future__ import annotations

import argparse
import os
import sys
from dataclasses import dataclass
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "support"))
sys.path.insert(0, str(HERE.parent / "window"))

from needs import X_LIBRARIES, X_PROGRAMS, require_libraries, require_programs  # noqa: E402

# Before xtest, which loads the X libraries as it is imported.
require_libraries(*X_LIBRARIES)

import wayland_cases  # noqa: E402
from xtest import display_range, run_case  # noqa: E402


@dataclass
class Tools:
    kelsor: str
    recording: str
    plain_window: str
    pointer: str
    displays: range


CASES = {
    "window": wayland_cases.case_window,
    "pointer": wayland_cases.case_pointer,
    "cursor": wayland_cases.case_cursor,
    "decorations": wayland_cases.case_decorations,
    "close_button": wayland_cases.case_close_button,
    "no_socket": wayland_cases.case_no_socket,
}

SWAY = ("sway", "swaymsg", "grim")
WESTON = ("weston", "weston-screenshooter", "convert")
# The compositors each case starts; the picture on X to compare with. A case
# not listed asks for all of them.
NEEDS = {
    "window": SWAY + X_PROGRAMS,
    "pointer": SWAY,
    "cursor": SWAY,
    "decorations": WESTON + X_PROGRAMS,
    "close_button": SWAY + WESTON,
    "no_socket": (),
}


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--kelsor", required=True)
    parser.add_argument("--recording", required=True)
    parser.add_argument("--plain-window", required=True)
    parser.add_argument("--pointer", required=True)
    parser.add_argument("--displays", type=display_range, default=range(20, 40))
    parser.add_argument("case", choices=list(CASES))
    args = parser.parse_args()
    require_programs(*NEEDS.get(args.case, SWAY + WESTON + X_PROGRAMS))

    tools = Tools(*(os.path.abspath(path) for path in
                    (args.kelsor, args.recording, args.plain_window, args.pointer)),
                  args.displays)
    return run_case(args.case, lambda: CASES[args.case](tools))


if __name__ == "__main__":
    sys.exit(main())
