"""One run of kelsor or of a test build on the private server, and what can be
read from it: its window, the picture on screen, its door commands and the
message boxes it showed.

Test builds (tests/support): `kelsor_recording` appends each door command to
$KELSOR_DOOR_LOG as the panel sends it (and a mark for each turn of the
wheel), and to $KELSOR_DRIVE_LOG each one that its drive, behind the door
command layer's queue, has carried out; both it and
`kelsor_failing_start` write each message box they show to $KELSOR_BOX_LOG and
close it (see BoxReporter.cpp).
"""

from __future__ import annotations

import tempfile
from dataclasses import dataclass
from pathlib import Path
from typing import Callable, Optional

import xtest
from design import BACKGROUND, TITLE
from xtest import WHEEL_MARK, CheckFailed, Picture, XConnection, Xvfb, read_lines, wait_for

SIZE = (386, 261)
CLOSE = "Set CDaudio Door Closed"
OPEN = "Set CDaudio Door Open"

# Places in the window, in logical pixels.
CENTRE = (193, 130)  # under the caption
ON_CYLINDER = (240, 125)  # open or closed, and clear of the labels
ELSEWHERE_ON_CYLINDER = (135, 128)  # open or closed; far enough from the others for no double click
CAPTION_TEXT = (175, 135)  # on "CLOSE" in Label1, which lies over the cylinder
DESCRIPTION_TEXT = (150, 212)  # on Label2, below the cylinder
ON_OPEN_ONLY = (240, 95)  # on the open cylinder, beside the closed one
BESIDE = (20, 20)
BESIDE_ROUNDED_END = (110, 84)  # inside the cylinder's bounding box, outside its outline
CAPTION_BOX = (168, 128, 50, 15)  # Label1: x, y, width, height
HEIGHT_COLUMN = 140  # crosses the cylinder from top to bottom and no label above y 195


def alternating_commands(count: int) -> list[str]:
    return [CLOSE if i % 2 == 0 else OPEN for i in range(count)]


@dataclass
class Binaries:
    kelsor: str
    recording: str
    failing_start: str


class Program(xtest.Program):
    """One run of a program on the server, with its logs in its own folder."""

    def __init__(self, xserver: Xvfb, binary: str, *args: str, scale: int = 1,
                 env: Optional[dict[str, str]] = None):
        self.xserver = xserver
        self.scale = scale
        folder = Path(tempfile.mkdtemp(prefix="kelsor-window-"))
        self.door_log = folder / "door.log"
        self.box_log = folder / "boxes.log"
        self.drive_log = folder / "drive.log"
        extra = {"KELSOR_DOOR_LOG": str(self.door_log), "KELSOR_BOX_LOG": str(self.box_log),
                 "KELSOR_DRIVE_LOG": str(self.drive_log)}
        if scale != 1:
            extra["QT_SCALE_FACTOR"] = str(scale)
        extra.update(env or {})
        super().__init__([binary, *args], xserver.display, env=extra, folder=folder)
        self.window = 0
        self.geometry = (0, 0, 0, 0)
        # Our own client of the server, for reading pictures and the pointer's image.
        self.connection = XConnection(xserver.display)

    def stop(self) -> None:
        super().stop()
        self.connection.close()

    # --- the window ---

    def visible_windows(self) -> list[int]:
        found = self.xserver.xdotool("search", "--onlyvisible", "--pid", self.process.pid,
                                     check=False)
        return [int(w) for w in found.split()]

    def wait_for_window(self, title: str = TITLE) -> int:
        def titled() -> Optional[int]:
            if self.process.poll() is not None:
                raise CheckFailed(f"the program ended ({self.process.returncode}) "
                                  f"before showing its window: {self.stderr_text()}")
            for window in self.visible_windows():
                name = self.xserver.xdotool("getwindowname", window, check=False)
                if name.rstrip("\n") == title:
                    return window
            return None

        self.window = wait_for(f"a window titled {title!r}", titled)
        shell = dict(line.split("=", 1) for line in
                     self.xserver.xdotool("getwindowgeometry", "--shell", self.window).split())
        self.geometry = tuple(int(shell[k]) for k in ("X", "Y", "WIDTH", "HEIGHT"))
        return self.window

    def picture(self) -> Optional[Picture]:
        return self.connection.picture(self.window, self.geometry[2], self.geometry[3])

    def wait_for_picture(self, what: str, accept: Callable[[Picture], bool]) -> Picture:
        def probe() -> Optional[Picture]:
            picture = self.picture()
            return picture if picture and accept(picture) else None

        return wait_for(what, probe)

    def wait_for_first_frame(self) -> Picture:
        def drawn(picture: Picture) -> bool:
            return (picture.rgb(0, 0) == BACKGROUND
                    and picture.rgb(*self.device(CENTRE)) != BACKGROUND)

        self.wait_for_picture("the first frame", drawn)
        # The frame is one piece, but a second look makes sure nothing is still coming.
        return self.wait_for_picture("a still frame", lambda p: p == self.picture())

    # --- the pointer ---

    def device(self, point: tuple[int, int]) -> tuple[int, int]:
        return point[0] * self.scale, point[1] * self.scale

    def move(self, point: tuple[int, int]) -> None:
        self.xserver.xdotool("mousemove", "--window", self.window, *self.device(point))

    def click(self, point: tuple[int, int], button: int = 1, repeat: int = 1) -> None:
        self.move(point)
        self.xserver.xdotool("click", "--repeat", repeat, "--delay", 60, button)

    def drag(self, start: tuple[int, int], end: tuple[int, int],
             via: Optional[tuple[int, int]] = None) -> None:
        self.move(start)
        self.xserver.xdotool("mousedown", 1)
        if via:
            self.move(via)
        self.move(end)
        self.xserver.xdotool("mouseup", 1)

    # --- what it did ---

    def door_log_lines(self) -> list[str]:
        return read_lines(self.door_log)

    def commands(self) -> list[str]:
        return [entry[0] for entry in xtest.door_log(self.door_log)]

    def commands_so_far(self) -> list[str]:
        """The commands of every pointer event sent until now, once all are handled."""
        marks = self.door_log_lines().count(WHEEL_MARK)
        # The test build marks the log on each turn of the wheel (WheelMarker.cpp).
        self.xserver.xdotool("click", 4)
        wait_for("the wheel mark", lambda: self.door_log_lines().count(WHEEL_MARK) > marks)
        lines = self.door_log_lines()
        before = [i for i, line in enumerate(lines) if line == WHEEL_MARK][marks]
        return [line.split("\t")[0] for line in lines[:before] if line != WHEEL_MARK]

    def carried_out(self) -> list[str]:
        """The commands that the drive has finished, "close" or "open" each."""
        return read_lines(self.drive_log)

    def boxes(self) -> list[str]:
        return read_lines(self.box_log)

    def wait_for_commands(self, count: int) -> list[str]:
        wait_for(f"{count} door command(s), have {self.commands()}",
                 lambda: len(self.commands()) >= count)
        return self.commands()

    def wait_for_boxes(self, count: int) -> list[str]:
        wait_for(f"{count} message box(es), have {self.boxes()}",
                 lambda: len(self.boxes()) >= count)
        return self.boxes()


# --- reading the panel's picture ---

def drawn_in_column(picture: Picture, x: int, below: int) -> int:
    """How many pixels of column x above row `below` are not background."""
    return sum(picture.rgb(x, y) != BACKGROUND for y in range(below))


def is_dark(rgb: int) -> bool:
    return ((rgb >> 16) + ((rgb >> 8) & 0xFF) + (rgb & 0xFF)) < 300


def caption_ink_right(picture: Picture, scale: int) -> int:
    """The rightmost column of dark pixels in the caption's box."""
    x0, y0, w, h = (v * scale for v in CAPTION_BOX)
    right = -1
    for y in range(y0, y0 + h):
        for x in range(x0, x0 + w):
            if is_dark(picture.rgb(x, y)):
                right = max(right, x)
    return right


def panel_height(picture: Picture, scale: int) -> int:
    return drawn_in_column(picture, HEIGHT_COLUMN * scale, 195 * scale)
