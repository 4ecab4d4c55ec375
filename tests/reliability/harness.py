"""What the reliability checks share: an X server of their own, the program
under test, its windows and pictures, and waiting for things with a deadline.

Deadlines only turn a hang into a failure; no check depends on how fast
anything is.
"""

from __future__ import annotations

import ctypes
import ctypes.util
import os
import re
import signal
import subprocess
import sys
import tempfile
import time
from contextlib import contextmanager
from dataclasses import dataclass
from pathlib import Path
from typing import Callable, Iterator, TypeVar

T = TypeVar("T")

MAIN_TITLE = "kelsor  ver1.00 2012.9.27"
BOX_TITLE = "kelsor"
# Points of the panel's client area on the cylinder whether it is tall
# (open) or low (closed); the first is the client centre.
CENTRE = (193, 130)
ON_CYLINDER = [(x, y) for y in (128, 134) for x in range(130, 260, 20)]
OFF_CYLINDER = [(20, 20), (360, 40), (30, 240), (370, 250)]
# Long enough for anything that is not a hang, even on a loaded machine.
HANG = 60.0


class CheckFailed(Exception):
    pass


def check(condition: bool, message: str) -> None:
    if not condition:
        raise CheckFailed(message)


def wait_for(what: str, probe: Callable[[], T | None], deadline: float = HANG,
             status: Callable[[], str] | None = None) -> T:
    """Polls `probe` until it gives something; a hang past the deadline fails,
    saying what `status` tells of the state then."""
    end = time.monotonic() + deadline
    while True:
        result = probe()
        if result:
            return result
        if time.monotonic() > end:
            raise CheckFailed(f"gave up waiting for {what}" + (f" ({status()})" if status else ""))
        time.sleep(0.05)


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


# --- X ---------------------------------------------------------------------


class _XImage(ctypes.Structure):
    _fields_ = [
        ("width", ctypes.c_int),
        ("height", ctypes.c_int),
        ("xoffset", ctypes.c_int),
        ("format", ctypes.c_int),
        ("data", ctypes.POINTER(ctypes.c_ubyte)),
        ("byte_order", ctypes.c_int),
        ("bitmap_unit", ctypes.c_int),
        ("bitmap_bit_order", ctypes.c_int),
        ("bitmap_pad", ctypes.c_int),
        ("depth", ctypes.c_int),
        ("bytes_per_line", ctypes.c_int),
        ("bits_per_pixel", ctypes.c_int),
        ("red_mask", ctypes.c_ulong),
        ("green_mask", ctypes.c_ulong),
        ("blue_mask", ctypes.c_ulong),
        ("obdata", ctypes.c_void_p),
        ("create_image", ctypes.c_void_p),
        ("destroy_image", ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p)),
    ]


class _XClientMessageEvent(ctypes.Structure):
    _fields_ = [
        ("type", ctypes.c_int),
        ("serial", ctypes.c_ulong),
        ("send_event", ctypes.c_int),
        ("display", ctypes.c_void_p),
        ("window", ctypes.c_ulong),
        ("message_type", ctypes.c_ulong),
        ("format", ctypes.c_int),
        ("data", ctypes.c_long * 5),
    ]


class _XEvent(ctypes.Union):
    _fields_ = [("xclient", _XClientMessageEvent), ("pad", ctypes.c_long * 24)]


class _XWindowAttributes(ctypes.Structure):
    _fields_ = [
        ("x", ctypes.c_int), ("y", ctypes.c_int),
        ("width", ctypes.c_int), ("height", ctypes.c_int),
        ("border_width", ctypes.c_int), ("depth", ctypes.c_int),
        ("visual", ctypes.c_void_p), ("root", ctypes.c_ulong),
        ("class_", ctypes.c_int), ("bit_gravity", ctypes.c_int),
        ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int),
        ("backing_planes", ctypes.c_ulong), ("backing_pixel", ctypes.c_ulong),
        ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong),
        ("map_installed", ctypes.c_int), ("map_state", ctypes.c_int),
        ("all_event_masks", ctypes.c_long), ("your_event_mask", ctypes.c_long),
        ("do_not_propagate_mask", ctypes.c_long), ("override_redirect", ctypes.c_int),
        ("screen", ctypes.c_void_p),
    ]


_IS_VIEWABLE = 2
_Z_PIXMAP = 2
_CLIENT_MESSAGE = 33


def _xlib() -> ctypes.CDLL:
    lib = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
    lib.XOpenDisplay.restype = ctypes.c_void_p
    lib.XOpenDisplay.argtypes = [ctypes.c_char_p]
    lib.XCloseDisplay.argtypes = [ctypes.c_void_p]
    lib.XGetImage.restype = ctypes.POINTER(_XImage)
    lib.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                              ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
    lib.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong,
                                         ctypes.POINTER(_XWindowAttributes)]
    lib.XInternAtom.restype = ctypes.c_ulong
    lib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    lib.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                               ctypes.POINTER(_XEvent)]
    lib.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    return lib


_ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
# A window may go at any moment: X errors are answered by the calls' results.
_ignore_errors = _ERROR_HANDLER(lambda display, error: 0)


@dataclass(frozen=True)
class Picture:
    """A window's pixels, four bytes each: blue, green, red, and a zero."""

    width: int
    height: int
    pixels: bytes

    def rgb(self, x: int, y: int) -> tuple[int, int, int]:
        i = 4 * (y * self.width + x)
        return self.pixels[i + 2], self.pixels[i + 1], self.pixels[i]

    def is_blank(self) -> bool:
        return self.pixels.count(self.pixels[:4]) * 4 == len(self.pixels)

    def same_as(self, other: Picture) -> bool:
        return (self.width, self.height, self.pixels) == (other.width, other.height, other.pixels)


class XConnection:
    """A client connection of the test's own to the X server."""

    def __init__(self, display: str):
        self._x = _xlib()
        self._x.XSetErrorHandler(_ignore_errors)
        self._display = self._x.XOpenDisplay(display.encode())
        if not self._display:
            raise CheckFailed(f"cannot connect to X display {display}")

    def close(self) -> None:
        self._x.XCloseDisplay(self._display)

    def is_viewable(self, window: int) -> bool:
        attributes = _XWindowAttributes()
        if not self._x.XGetWindowAttributes(self._display, window, ctypes.byref(attributes)):
            return False
        return attributes.map_state == _IS_VIEWABLE

    def picture(self, window: int) -> Picture | None:
        attributes = _XWindowAttributes()
        if not self._x.XGetWindowAttributes(self._display, window, ctypes.byref(attributes)):
            return None
        image = self._x.XGetImage(self._display, window, 0, 0, attributes.width,
                                  attributes.height, 0xFFFFFFFF, _Z_PIXMAP)
        if not image:
            return None
        try:
            return self._picture_of(image.contents)
        finally:
            image.contents.destroy_image(ctypes.cast(image, ctypes.c_void_p))

    @staticmethod
    def _picture_of(image: _XImage) -> Picture:
        if image.bits_per_pixel != 32 or image.byte_order != 0:
            raise CheckFailed(f"unexpected X image layout ({image.bits_per_pixel} bits)")
        raw = ctypes.string_at(image.data, image.bytes_per_line * image.height)
        pixels = bytearray()
        for y in range(image.height):
            pixels += raw[y * image.bytes_per_line:y * image.bytes_per_line + 4 * image.width]
        pixels[3::4] = bytes(image.width * image.height)  # the unused byte may hold anything
        return Picture(image.width, image.height, bytes(pixels))

    def ask_to_close(self, window: int) -> None:
        """What a window manager's close button does: WM_DELETE_WINDOW."""
        event = _XEvent()
        message = event.xclient
        message.type = _CLIENT_MESSAGE
        message.window = window
        message.message_type = self._x.XInternAtom(self._display, b"WM_PROTOCOLS", 0)
        message.format = 32
        message.data[0] = self._x.XInternAtom(self._display, b"WM_DELETE_WINDOW", 0)
        message.data[1] = 0  # CurrentTime
        self._x.XSendEvent(self._display, window, 0, 0, ctypes.byref(event))
        self._x.XSync(self._display, 0)


def unused_display() -> str:
    """A display name with no server behind it."""
    for number in range(9000, 10000):
        if not (Path(f"/tmp/.X{number}-lock").exists() or
                Path(f"/tmp/.X11-unix/X{number}").exists()):
            return f":{number}"
    raise CheckFailed("no unused display number")


def _display_numbers() -> range:
    first, _, last = os.environ.get("KELSOR_RELIABILITY_DISPLAYS", "60-79").partition("-")
    return range(int(first), int(last or first) + 1)


@contextmanager
def x_server() -> Iterator[str]:
    """An Xvfb of the test's own on the first free display of its range."""
    for number in _display_numbers():
        if Path(f"/tmp/.X{number}-lock").exists() or Path(f"/tmp/.X11-unix/X{number}").exists():
            continue
        # -noreset: a program that connects just as the last one left must not
        # find the server in the middle of a reset.
        server = subprocess.Popen(
            ["Xvfb", f":{number}", "-screen", "0", "800x600x24", "-nolisten", "tcp",
             "-noreset"],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        display = f":{number}"
        try:
            if _wait_for_server(server, display):
                yield display
                return
        finally:
            server.terminate()
            server.wait()
    raise CheckFailed("no free X display number")


def _wait_for_server(server: subprocess.Popen, display: str) -> bool:
    x = _xlib()
    end = time.monotonic() + HANG
    while server.poll() is None and time.monotonic() < end:
        connection = x.XOpenDisplay(display.encode())
        if connection:
            x.XCloseDisplay(connection)
            return True
        time.sleep(0.05)
    return False


def windows(display: str, title: str, pid: int | None = None) -> list[int]:
    """The viewable windows whose whole title is `title`."""
    command = ["xdotool", "search", "--onlyvisible", "--name", f"^{re.escape(title)}$"]
    if pid is not None:
        command[2:2] = ["--pid", str(pid)]
    found = subprocess.run(command, env=dict(os.environ, DISPLAY=display),
                           capture_output=True, text=True, timeout=HANG)
    return [int(line) for line in found.stdout.split()]


def xdotool(display: str, *arguments: str | int) -> None:
    subprocess.run(["xdotool", *map(str, arguments)], env=dict(os.environ, DISPLAY=display),
                   check=True, timeout=10 * HANG)


# --- the program -------------------------------------------------------------


class Program:
    """The program under test, started on a display, ended by its pid only."""

    def __init__(self, command: list[str], display: str | None, env: dict[str, str] | None = None,
                 **popen_options):
        # As in a plain X session: only the display given, nothing choosing another platform.
        environment = {k: v for k, v in os.environ.items()
                       if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
        if display is not None:
            environment["DISPLAY"] = display
        environment.update(env or {})
        self.display = display
        self.process = subprocess.Popen(command, env=environment, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, **popen_options)

    def main_window(self) -> int:
        def shown() -> int | None:
            check(self.process.poll() is None,
                  f"the program ended at start with {self.process.returncode}: {self.stderr()}")
            found = windows(self.display, MAIN_TITLE)
            return found[0] if found else None
        return wait_for("the main window", shown)

    def wait(self) -> int:
        try:
            return self.process.wait(timeout=HANG)
        except subprocess.TimeoutExpired:
            raise CheckFailed("the program did not end") from None

    def stderr(self) -> str:
        if self.process.poll() is None:
            return ""
        return self.process.stderr.read().decode(errors="replace")

    def stop(self) -> None:
        # Deepest first: the program may run under unshare and strace.
        for pid in reversed(descendants(self.process.pid)):
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()
        self.process.stdout.close()
        self.process.stderr.close()


def descendants(pid: int) -> list[int]:
    """The processes below `pid`, parents before their children."""
    children: dict[int, list[int]] = {}
    for entry in Path("/proc").iterdir():
        try:
            fields = (entry / "stat").read_text().rpartition(")")[2].split()
            children.setdefault(int(fields[1]), []).append(int(entry.name))
        except (ValueError, OSError):
            continue
    found, queue = [], [pid]
    while queue:
        below = children.get(queue.pop(0), [])
        found += below
        queue += below
    return found


@contextmanager
def program(command: list[str], display: str | None, **options) -> Iterator[Program]:
    running = Program(command, display, **options)
    try:
        yield running
    finally:
        running.stop()


# --- the recorded door commands -----------------------------------------------


CLOSED = "Set CDaudio Door Closed"
OPEN = "Set CDaudio Door Open"
# The panel's height and caption while each command is sent.
SHOWN_WITH = {CLOSED: ("2", "OPEN"), OPEN: ("6", "CLOSE")}


def recorded(log: Path) -> list[str]:
    """The recording program's door commands so far; checks each line's panel state."""
    if not log.exists():
        return []
    commands = []
    for line in log.read_text().splitlines():
        command, height, caption = line.split("\t")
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
