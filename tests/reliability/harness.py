"""What the reliability checks add to the shared X test support
(tests/support/xtest.py): the program's places and titles, the recorded door
commands, settled pictures, and running the checks by name.
"""

from __future__ import annotations

import os
import signal
import sys
import tempfile
from contextlib import contextmanager
from pathlib import Path
from typing import Callable, Iterator

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "support"))

from needs import require_x_tests  # noqa: E402

# Every check here runs on a private X server; before xtest, which loads the
# X libraries as it is imported.
require_x_tests()

from design import TITLE  # noqa: E402
from xtest import (DEADLINE, CheckFailed, Picture, Program, Xvfb, XConnection,  # noqa: E402,F401
                   check, descendants, display_range, door_log, process_running, stop_child,
                   unused_display, wait_for, windows, xdotool)

MAIN_TITLE = TITLE
BOX_TITLE = "kelsor"
# Points of the panel's client area on the cylinder whether it is tall
# (open) or low (closed); the first is the client centre.
CENTRE = (193, 130)
ON_CYLINDER = [(x, y) for y in (128, 134) for x in range(130, 260, 20)]
OFF_CYLINDER = [(20, 20), (360, 40), (30, 240), (370, 250)]


def run_checks(checks: dict[str, Callable[[], None]], argv: list[str]) -> int:
    """Runs the checks named on the command line (all if none); 0 if all pass."""
    names = argv or list(checks)
    failed = []
    for name in names:
        print(f"--- {name}", flush=True)
        try:
            checks[name]()
            print(f"ok  {name}", flush=True)
        except CheckFailed as failure:
            print(f"FAIL {name}: {failure}", flush=True)
            failed.append(name)
    return 1 if failed else 0


def x_server_displays() -> range:
    return display_range(os.environ.get("KELSOR_RELIABILITY_DISPLAYS", "60-79"))


@contextmanager
def x_server() -> Iterator[str]:
    """An Xvfb of the check's own on the first free display of its range."""
    with Xvfb(x_server_displays()) as server:
        yield server.display


# --- the recorded door commands -----------------------------------------------


CLOSED = "Set CDaudio Door Closed"
OPEN = "Set CDaudio Door Open"
# The panel's height and caption while each command is sent.
SHOWN_WITH = {CLOSED: ("2", "OPEN"), OPEN: ("6", "CLOSE")}


def recorded(log: Path) -> list[str]:
    """The recording program's door commands so far; checks each line's panel state."""
    commands = []
    for command, height, caption in door_log(log):
        check(SHOWN_WITH.get(command) == (height, caption),
              f"command {command!r} sent while the panel showed height {height} and {caption!r}")
        commands.append(command)
    return commands


def check_alternating(commands: list[str], first: str = CLOSED) -> None:
    expected = first
    for i, command in enumerate(commands):
        check(command == expected, f"command {i + 1} is {command!r}, expected {expected!r}")
        expected = OPEN if expected == CLOSED else CLOSED


@contextmanager
def scratch_folder() -> Iterator[Path]:
    with tempfile.TemporaryDirectory(prefix="kelsor-reliability-") as folder:
        yield Path(folder)


def main_of(checks: dict[str, Callable[[], None]], names: list[str]) -> None:
    signal.signal(signal.SIGPIPE, signal.SIG_DFL)
    sys.exit(run_checks(checks, names))


def first_picture(x: XConnection, window: int) -> Picture:
    """The window's picture once it has drawn itself."""
    return picture_where(x, window, "the window's first picture", lambda p: not p.is_blank())


def picture_where(x: XConnection, window: int, what: str,
                  wanted: Callable[[Picture], bool]) -> Picture:
    """The window's settled picture, once it is one that is wanted."""
    last: list[Picture | None] = [None]

    def settled() -> Picture | None:
        now = x.picture(window)
        same = now is not None and last[0] is not None and now.same_as(last[0])
        last[0] = now
        return now if same and wanted(now) else None
    return wait_for(what, settled)
