"""What the tests on a real X server share: a private Xvfb, waiting with a
deadline, pointer events through xdotool (XTEST), a connection of the test's
own for pictures, the pointer's image and window attributes (Xlib and XFixes
via ctypes), and the program under test, ended by its pid only.

Deadlines only turn a hang into a failure; no check depends on how fast
anything is.
"""

from __future__ import annotations

import ctypes
import os
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time
from contextlib import contextmanager
from dataclasses import dataclass
from pathlib import Path
from typing import Callable, Iterator, Optional, TypeVar

T = TypeVar("T")

# Long enough for anything that is not a hang, even on a loaded machine.
DEADLINE = 60.0


class CheckFailed(Exception):
    pass


class Timeout(CheckFailed):
    pass


def check(condition: bool, message: str) -> None:
    if not condition:
        raise CheckFailed(message)


def run_case(name: str, case: Callable[[], None]) -> int:
    """Runs one test case and reports it the one way every runner does: a
    failed check as "FAIL name: why" on stderr and 1, else "ok name" and 0."""
    try:
        case()
    except CheckFailed as failure:
        print(f"FAIL {name}: {failure}", file=sys.stderr)
        return 1
    print(f"ok {name}")
    return 0


def wait_for(what: str, probe: Callable[[], Optional[T]], deadline: float = DEADLINE,
             status: Optional[Callable[[], str]] = None) -> T:
    """Polls `probe` until it gives something; a hang past the deadline fails,
    saying what `status` tells of the state then."""
    end = time.monotonic() + deadline
    while True:
        value = probe()
        if value:
            return value
        if time.monotonic() > end:
            raise Timeout(f"gave up after {deadline:.0f} s waiting for {what}"
                          + (f" ({status()})" if status else ""))
        time.sleep(0.02)


def stop_child(process: subprocess.Popen,
               ask: Optional[Callable[[], None]] = None) -> Optional[int]:
    """Asks a child process to end (SIGTERM, or `ask`), gives it 10 s, then kills
    it. The code it ended with; None if it had to be killed."""
    if process.poll() is not None:
        return process.returncode
    (ask or process.terminate)()
    try:
        return process.wait(timeout=10)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
        return None


def display_range(text: str) -> range:
    """Display numbers from "first-last" (or one number)."""
    first, _, last = text.partition("-")
    return range(int(first), int(last or first) + 1)


def _display_taken(number: int) -> bool:
    # A lock file or a socket means the display is someone else's, live or not.
    return (Path(f"/tmp/.X{number}-lock").exists()
            or Path(f"/tmp/.X11-unix/X{number}").exists())


def unused_display() -> str:
    """A display name with no server behind it."""
    for number in range(9000, 10000):
        if not _display_taken(number):
            return f":{number}"
    raise CheckFailed("no unused display number")


def x_environment(display: Optional[str], **extra: str) -> dict[str, str]:
    """As in a plain X session: only the display given (none if None), nothing
    choosing another platform, scale or cursor theme."""
    env = dict(os.environ)
    for name in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE",
                 "XAUTHORITY", "QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS",
                 "QT_ENABLE_HIGHDPI_SCALING", "XCURSOR_THEME", "XCURSOR_SIZE"):
        env.pop(name, None)
    if display is not None:
        env["DISPLAY"] = display
    env.update(extra)
    return env


def xdotool(display: str, *args: object, check: bool = True) -> str:
    """Runs xdotool on `display`; what it printed. Unchecked for questions
    whose answer may be "no such window"."""
    result = subprocess.run(["xdotool", *map(str, args)], env=x_environment(display),
                            capture_output=True, text=True, timeout=10 * DEADLINE)
    if check and result.returncode != 0:
        raise CheckFailed(f"xdotool {' '.join(map(str, args))} failed: {result.stderr.strip()}")
    return result.stdout


def windows(display: str, title: str) -> list[int]:
    """The viewable windows whose whole title is `title`."""
    found = xdotool(display, "search", "--onlyvisible", "--name", f"^{re.escape(title)}$",
                    check=False)
    return [int(w) for w in found.split()]


class Xvfb:
    """An X server with GLX on the first free display of `displays`."""

    def __init__(self, displays: range, width: int = 1024, height: int = 768):
        self.displays = displays
        self.size = (width, height)
        self.process: Optional[subprocess.Popen] = None
        self.display = ""
        self.log = tempfile.TemporaryFile()

    def __enter__(self) -> "Xvfb":
        for number in self.displays:
            if _display_taken(number) or self._start(number):
                continue
            return self
        self.log.seek(0)
        raise CheckFailed(
            f"no free display in {self.displays.start}-{self.displays.stop - 1}:\n"
            + self.log.read().decode(errors="replace")
        )

    def _start(self, number: int) -> bool:
        """Starts the server; True if the display turned out to be taken."""
        ready_read, ready_write = os.pipe()
        # -noreset: a program that connects just as the last one left must not
        # find the server in the middle of a reset.
        command = [
            "Xvfb", f":{number}",
            "-screen", "0", f"{self.size[0]}x{self.size[1]}x24",
            "+extension", "GLX",
            "-nolisten", "tcp",
            "-noreset",
            "-displayfd", str(ready_write),
        ]
        process = subprocess.Popen(command, pass_fds=(ready_write,), stdin=subprocess.DEVNULL,
                                   stdout=self.log, stderr=self.log)
        os.close(ready_write)
        try:
            answer = self._read_line(ready_read)
        finally:
            os.close(ready_read)
        if answer.strip() == str(number).encode():
            self.process = process
            self.display = f":{number}"
            return False
        process.kill()
        process.wait()
        return True

    @staticmethod
    def _read_line(fd: int) -> bytes:
        """The display number the server writes once it accepts clients. It comes
        in two writes, and closing the pipe before the second ends the server."""
        answer = b""
        end = time.monotonic() + DEADLINE
        while not answer.endswith(b"\n"):
            readable, _, _ = select.select([fd], [], [], max(0.0, end - time.monotonic()))
            chunk = os.read(fd, 16) if readable else b""
            if not chunk:
                break
            answer += chunk
        return answer

    def __exit__(self, *exc) -> None:
        if self.process:
            stop_child(self.process)
        self.log.close()

    def env(self, **extra: str) -> dict[str, str]:
        return x_environment(self.display, **extra)

    def xdotool(self, *args: object, check: bool = True) -> str:
        return xdotool(self.display, *args, check=check)


# --- Xlib and XFixes over ctypes ------------------------------------------------

_xlib = ctypes.CDLL("libX11.so.6")
_xfixes = ctypes.CDLL("libXfixes.so.3")

_Display = ctypes.c_void_p
_Window = ctypes.c_ulong


class _XImage(ctypes.Structure):
    pass


_XImage._fields_ = [
    ("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
    ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
    ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int),
    ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int),
    ("bits_per_pixel", ctypes.c_int), ("red_mask", ctypes.c_ulong),
    ("green_mask", ctypes.c_ulong), ("blue_mask", ctypes.c_ulong), ("obdata", ctypes.c_void_p),
    ("create_image", ctypes.c_void_p),
    ("destroy_image", ctypes.CFUNCTYPE(ctypes.c_int, ctypes.POINTER(_XImage))),
    ("get_pixel", ctypes.c_void_p), ("put_pixel", ctypes.c_void_p),
    ("sub_image", ctypes.c_void_p), ("add_pixel", ctypes.c_void_p),
]


class _XFixesCursorImage(ctypes.Structure):
    _fields_ = [
        ("x", ctypes.c_short), ("y", ctypes.c_short),
        ("width", ctypes.c_ushort), ("height", ctypes.c_ushort),
        ("xhot", ctypes.c_ushort), ("yhot", ctypes.c_ushort),
        ("cursor_serial", ctypes.c_ulong),
        ("pixels", ctypes.POINTER(ctypes.c_ulong)),
        ("atom", ctypes.c_ulong), ("name", ctypes.c_char_p),
    ]


class _XClientMessageEvent(ctypes.Structure):
    _fields_ = [
        ("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
        ("display", _Display), ("window", _Window), ("message_type", ctypes.c_ulong),
        ("format", ctypes.c_int), ("data", ctypes.c_long * 5),
    ]


class _XEvent(ctypes.Union):
    _fields_ = [("xclient", _XClientMessageEvent), ("pad", ctypes.c_long * 24)]


class _XWindowAttributes(ctypes.Structure):
    _fields_ = [
        ("x", ctypes.c_int), ("y", ctypes.c_int),
        ("width", ctypes.c_int), ("height", ctypes.c_int),
        ("border_width", ctypes.c_int), ("depth", ctypes.c_int),
        ("visual", ctypes.c_void_p), ("root", _Window),
        ("class_", ctypes.c_int), ("bit_gravity", ctypes.c_int),
        ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int),
        ("backing_planes", ctypes.c_ulong), ("backing_pixel", ctypes.c_ulong),
        ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong),
        ("map_installed", ctypes.c_int), ("map_state", ctypes.c_int),
        ("all_event_masks", ctypes.c_long), ("your_event_mask", ctypes.c_long),
        ("do_not_propagate_mask", ctypes.c_long), ("override_redirect", ctypes.c_int),
        ("screen", ctypes.c_void_p),
    ]


class _XSetWindowAttributes(ctypes.Structure):
    _fields_ = [
        ("background_pixmap", ctypes.c_ulong), ("background_pixel", ctypes.c_ulong),
        ("border_pixmap", ctypes.c_ulong), ("border_pixel", ctypes.c_ulong),
        ("bit_gravity", ctypes.c_int), ("win_gravity", ctypes.c_int),
        ("backing_store", ctypes.c_int), ("backing_planes", ctypes.c_ulong),
        ("backing_pixel", ctypes.c_ulong), ("save_under", ctypes.c_int),
        ("event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
        ("override_redirect", ctypes.c_int), ("colormap", ctypes.c_ulong),
        ("cursor", ctypes.c_ulong),
    ]


class _XKeyboardState(ctypes.Structure):
    _fields_ = [
        ("key_click_percent", ctypes.c_int), ("bell_percent", ctypes.c_int),
        ("bell_pitch", ctypes.c_uint), ("bell_duration", ctypes.c_uint),
        ("led_mask", ctypes.c_ulong), ("global_auto_repeat", ctypes.c_int),
        ("auto_repeats", ctypes.c_char * 32),
    ]


_ErrorHandler = ctypes.CFUNCTYPE(ctypes.c_int, _Display, ctypes.c_void_p)

_xlib.XOpenDisplay.restype = _Display
_xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
_xlib.XCloseDisplay.argtypes = [_Display]
_xlib.XDefaultRootWindow.restype = _Window
_xlib.XDefaultRootWindow.argtypes = [_Display]
_xlib.XGetImage.restype = ctypes.POINTER(_XImage)
_xlib.XGetImage.argtypes = [_Display, _Window, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                            ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
_xlib.XGetWindowAttributes.argtypes = [_Display, _Window, ctypes.POINTER(_XWindowAttributes)]
_xlib.XInternAtom.restype = ctypes.c_ulong
_xlib.XInternAtom.argtypes = [_Display, ctypes.c_char_p, ctypes.c_int]
_xlib.XSendEvent.argtypes = [_Display, _Window, ctypes.c_int, ctypes.c_long,
                             ctypes.POINTER(_XEvent)]
_xlib.XCreateFontCursor.restype = ctypes.c_ulong
_xlib.XCreateFontCursor.argtypes = [_Display, ctypes.c_uint]
_xlib.XDefineCursor.argtypes = [_Display, _Window, ctypes.c_ulong]
_xlib.XUndefineCursor.argtypes = [_Display, _Window]
_xlib.XFreeCursor.argtypes = [_Display, ctypes.c_ulong]
_xlib.XSync.argtypes = [_Display, ctypes.c_int]
_xlib.XFree.argtypes = [ctypes.c_void_p]
_xlib.XSetErrorHandler.restype = ctypes.c_void_p
_xlib.XSetErrorHandler.argtypes = [_ErrorHandler]
_xlib.XCreateSimpleWindow.restype = _Window
_xlib.XCreateSimpleWindow.argtypes = [_Display, _Window, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                      ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong,
                                      ctypes.c_ulong]
_xlib.XChangeWindowAttributes.argtypes = [_Display, _Window, ctypes.c_ulong, ctypes.c_void_p]
_xlib.XMapRaised.argtypes = [_Display, _Window]
_xlib.XDestroyWindow.argtypes = [_Display, _Window]
_xlib.XGetKeyboardControl.argtypes = [_Display, ctypes.POINTER(_XKeyboardState)]
_xlib.XAutoRepeatOn.argtypes = [_Display]
_xlib.XAutoRepeatOff.argtypes = [_Display]
_xfixes.XFixesGetCursorImage.restype = ctypes.POINTER(_XFixesCursorImage)
_xfixes.XFixesGetCursorImage.argtypes = [_Display]

# A window may go at any moment: X errors are answered by the calls' results.
_ignore_errors = _ErrorHandler(lambda display, event: 0)
_xlib.XSetErrorHandler(_ignore_errors)

ALL_PLANES = ~0 & 0xFFFFFFFFFFFFFFFF
Z_PIXMAP = 2
IS_VIEWABLE = 2
CLIENT_MESSAGE = 33
CW_BACKING_STORE = 1 << 6
CW_OVERRIDE_REDIRECT = 1 << 9
NOT_USEFUL = 0
# Shapes of the core cursor font.
XC_HAND1 = 58
XC_HAND2 = 60
XC_LEFT_PTR = 68


@dataclass(frozen=True)
class Picture:
    """A window's pixels: 0xRRGGBB in 4 little-endian bytes each, the unused one zero."""

    width: int
    height: int
    pixels: bytes

    def rgb(self, x: int, y: int) -> int:
        offset = (y * self.width + x) * 4
        return int.from_bytes(self.pixels[offset:offset + 4], "little")

    def is_blank(self) -> bool:
        return self.pixels.count(self.pixels[:4]) * 4 == len(self.pixels)

    def same_as(self, other: Picture) -> bool:
        return self == other


@dataclass(frozen=True)
class CursorImage:
    width: int
    height: int
    hotspot: tuple[int, int]
    argb: tuple[int, ...]


class XConnection:
    """A client connection of the test's own to the server."""

    def __init__(self, display: str):
        self.display = _xlib.XOpenDisplay(display.encode())
        if not self.display:
            raise CheckFailed(f"cannot connect to X display {display}")
        self.root = _xlib.XDefaultRootWindow(self.display)

    def close(self) -> None:
        _xlib.XCloseDisplay(self.display)

    def _attributes(self, window: int) -> Optional[_XWindowAttributes]:
        attributes = _XWindowAttributes()
        if not _xlib.XGetWindowAttributes(self.display, window, ctypes.byref(attributes)):
            return None
        return attributes

    def exists(self, window: int) -> bool:
        return self._attributes(window) is not None

    def is_viewable(self, window: int) -> bool:
        attributes = self._attributes(window)
        return attributes is not None and attributes.map_state == IS_VIEWABLE

    def picture(self, window: int, width: Optional[int] = None,
                height: Optional[int] = None) -> Optional[Picture]:
        """The window's pixels, all of it unless a size is given; None if it is gone."""
        if width is None or height is None:
            attributes = self._attributes(window)
            if attributes is None:
                return None
            width, height = attributes.width, attributes.height
        image = _xlib.XGetImage(self.display, window, 0, 0, width, height, ALL_PLANES, Z_PIXMAP)
        if not image:
            return None
        try:
            img = image.contents
            if img.bits_per_pixel != 32 or img.byte_order != 0:
                raise CheckFailed(f"unexpected X image layout ({img.bits_per_pixel} bits)")
            rows = ctypes.string_at(img.data, img.bytes_per_line * height)
            pixels = bytearray()
            for y in range(height):
                pixels += rows[y * img.bytes_per_line:y * img.bytes_per_line + width * 4]
            pixels[3::4] = bytes(width * height)  # the unused byte may hold anything
            return Picture(width, height, bytes(pixels))
        finally:
            image.contents.destroy_image(image)

    def cursor(self) -> CursorImage:
        image = _xfixes.XFixesGetCursorImage(self.display)
        try:
            c = image.contents
            argb = tuple(c.pixels[i] & 0xFFFFFFFF for i in range(c.width * c.height))
            return CursorImage(c.width, c.height, (c.xhot, c.yhot), argb)
        finally:
            _xlib.XFree(image)

    def font_cursor_image(self, shape: int, xserver: Xvfb,
                          over_root: tuple[int, int]) -> CursorImage:
        """What a cursor of the core cursor font looks like, shown on the root window."""
        cursor = _xlib.XCreateFontCursor(self.display, shape)
        _xlib.XDefineCursor(self.display, self.root, cursor)
        _xlib.XSync(self.display, 0)
        try:
            # Both requests are done when xdotool returns: the pointer is over it.
            xserver.xdotool("mousemove", *over_root)
            return self.cursor()
        finally:
            _xlib.XUndefineCursor(self.display, self.root)
            _xlib.XFreeCursor(self.display, cursor)
            _xlib.XSync(self.display, 0)

    def keep_no_backing_store(self, window: int) -> None:
        """Makes the server keep none of the window's hidden parts: uncovered, it
        is exposed and its program must draw it again."""
        attributes = _XSetWindowAttributes()
        attributes.backing_store = NOT_USEFUL
        _xlib.XChangeWindowAttributes(self.display, window, CW_BACKING_STORE,
                                      ctypes.byref(attributes))
        _xlib.XSync(self.display, 0)

    def cover(self, geometry: tuple[int, int, int, int], rgb: int) -> int:
        """Maps a window of one colour over the screen's area x, y, width, height,
        out of any window manager's reach, and returns it."""
        x, y, width, height = geometry
        cover = _xlib.XCreateSimpleWindow(self.display, self.root, x, y, width, height, 0, 0, rgb)
        attributes = _XSetWindowAttributes()
        attributes.override_redirect = 1
        _xlib.XChangeWindowAttributes(self.display, cover, CW_OVERRIDE_REDIRECT,
                                      ctypes.byref(attributes))
        _xlib.XMapRaised(self.display, cover)
        _xlib.XSync(self.display, 0)
        return cover

    def uncover(self, cover: int) -> None:
        """Takes a cover away again: the windows below it are exposed."""
        _xlib.XDestroyWindow(self.display, cover)
        _xlib.XSync(self.display, 0)

    @contextmanager
    def covering(self, geometry: tuple[int, int, int, int]) -> Iterator[int]:
        """A cover over the screen area while in the block: what is below gets
        the pointer's leaving and, when the cover goes, its coming back
        without a move."""
        cover = self.cover(geometry, 0)
        try:
            yield cover
        finally:
            self.uncover(cover)

    def auto_repeat(self) -> bool:
        """Whether the server's keyboard repeats a held key."""
        state = _XKeyboardState()
        _xlib.XGetKeyboardControl(self.display, ctypes.byref(state))
        return state.global_auto_repeat != 0

    def set_auto_repeat(self, on: bool) -> None:
        (_xlib.XAutoRepeatOn if on else _xlib.XAutoRepeatOff)(self.display)
        _xlib.XSync(self.display, 0)

    def ask_to_close(self, window: int) -> None:
        """What a window manager's close button does: WM_DELETE_WINDOW."""
        event = _XEvent()
        message = event.xclient
        message.type = CLIENT_MESSAGE
        message.window = window
        message.message_type = _xlib.XInternAtom(self.display, b"WM_PROTOCOLS", 0)
        message.format = 32
        message.data[0] = _xlib.XInternAtom(self.display, b"WM_DELETE_WINDOW", 0)
        message.data[1] = 0  # CurrentTime
        _xlib.XSendEvent(self.display, window, 0, 0, ctypes.byref(event))
        _xlib.XSync(self.display, 0)


# --- the program under test ---------------------------------------------------


class Program:
    """One run of a program on a display (none if None), in a folder of its own
    that holds its stderr and is its working folder unless `cwd` says otherwise."""

    def __init__(self, command: list[str], display: Optional[str],
                 env: Optional[dict[str, str]] = None, folder: Optional[Path] = None,
                 cwd: Optional[Path] = None, **popen_options):
        self.display = display
        self.dir = folder or Path(tempfile.mkdtemp(prefix="kelsor-test-"))
        # A file, not a pipe: a program that says much must never block on it.
        self.stderr = open(self.dir / "stderr", "w+b")
        self.process = subprocess.Popen(command, cwd=cwd or self.dir,
                                        env=x_environment(display, **(env or {})),
                                        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=self.stderr, **popen_options)

    def __enter__(self) -> "Program":
        return self

    def __exit__(self, *exc) -> None:
        self.stop()

    def main_window(self, title: str) -> int:
        """The window titled `title` once it is shown; the program may run under
        other programs, so any such window on the display is taken."""
        def shown() -> Optional[int]:
            check(self.process.poll() is None,
                  f"the program ended at start with {self.process.returncode}: "
                  f"{self.stderr_text()}")
            found = windows(self.display, title)
            return found[0] if found else None
        return wait_for(f"a window titled {title!r}", shown)

    def stderr_text(self) -> str:
        self.stderr.seek(0)
        return self.stderr.read().decode(errors="replace")

    def wait_for_exit(self) -> int:
        try:
            return self.process.wait(timeout=DEADLINE)
        except subprocess.TimeoutExpired:
            raise CheckFailed(f"the program did not end within {DEADLINE:.0f} s") from None

    def end(self, how: int = signal.SIGTERM) -> int:
        self.process.send_signal(how)
        return self.wait_for_exit()

    def check_exit_code_0(self, code: int, what: str = "") -> None:
        """Fails with the code and the end of the program's stderr, which tell
        why it did not end cleanly."""
        if code != 0:
            said = self.stderr_text()[-2000:].strip() or "nothing"
            raise CheckFailed(f"{what + ': ' if what else ''}exit code {code}; stderr: {said}")

    def check_ends_with_0(self, what: str = "") -> None:
        self.check_exit_code_0(self.end(), what)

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
        self.stderr.close()
        shutil.rmtree(self.dir, ignore_errors=True)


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


def process_running(executable: str, at_or_below: int) -> int:
    """The pid that runs `executable`, once one does: the process `at_or_below`
    itself (a wrapper that execs it) or one below it (under strace)."""
    path = os.path.realpath(executable)

    def running() -> Optional[int]:
        for pid in [at_or_below, *descendants(at_or_below)]:
            try:
                if os.readlink(f"/proc/{pid}/exe") == path:
                    return pid
            except OSError:
                continue
        return None
    return wait_for(f"{path} to run", running)


# --- the test build's door log -------------------------------------------------

# The test build's door log (tests/support/RecordingDoor.cpp): one line per door
# command, with the panel's height and caption as it was sent, tab-separated,
# and a mark for each turn of the mouse wheel (WheelMarker.cpp).
WHEEL_MARK = "-- wheel"


def read_lines(path: Path) -> list[str]:
    return path.read_text(encoding="utf-8").splitlines() if path.exists() else []


def door_log(path: Path) -> list[tuple[str, ...]]:
    """The door log's commands so far, each (command, height, caption)."""
    return [tuple(line.split("\t")) for line in read_lines(path) if line != WHEEL_MARK]
