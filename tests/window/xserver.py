"""A private Xvfb, and what the window tests read from it.

Pointer events go through xdotool (XTEST); window contents and the pointer's
image are read over a connection of our own, with Xlib and XFixes via ctypes.
"""

from __future__ import annotations

import ctypes
import os
import select
import subprocess
import tempfile
import time
from dataclasses import dataclass
from typing import Callable, Optional, TypeVar

T = TypeVar("T")

DEADLINE = 20.0  # seconds; only ever a bound on waiting, never a measure


class Timeout(Exception):
    pass


def wait_for(what: str, probe: Callable[[], Optional[T]], deadline: float = DEADLINE) -> T:
    """Polls until `probe` returns something other than None or False."""
    end = time.monotonic() + deadline
    while True:
        value = probe()
        if value is not None and value is not False:
            return value
        if time.monotonic() > end:
            raise Timeout(f"waited {deadline:.0f} s for {what}")
        time.sleep(0.02)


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
            # A lock file means the display is someone else's, live or not.
            if os.path.exists(f"/tmp/.X{number}-lock") or self._start(number):
                continue
            return self
        self.log.seek(0)
        raise RuntimeError(
            f"no free display in {self.displays.start}-{self.displays.stop - 1}:\n"
            + self.log.read().decode(errors="replace")
        )

    def _start(self, number: int) -> bool:
        """Starts the server; True if the display turned out to be taken."""
        ready_read, ready_write = os.pipe()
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
            self.process.terminate()
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.log.close()

    def env(self, **extra: str) -> dict[str, str]:
        env = dict(os.environ)
        for name in ("WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE", "XAUTHORITY",
                     "QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS", "QT_ENABLE_HIGHDPI_SCALING",
                     "XCURSOR_THEME", "XCURSOR_SIZE"):
            env.pop(name, None)
        env["DISPLAY"] = self.display
        env.update(extra)
        return env

    def xdotool(self, *args: object) -> str:
        result = subprocess.run(["xdotool", *map(str, args)], env=self.env(), capture_output=True,
                                text=True, timeout=DEADLINE)
        return result.stdout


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


_ErrorHandler = ctypes.CFUNCTYPE(ctypes.c_int, _Display, ctypes.c_void_p)

_xlib.XOpenDisplay.restype = _Display
_xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
_xlib.XCloseDisplay.argtypes = [_Display]
_xlib.XDefaultRootWindow.restype = _Window
_xlib.XDefaultRootWindow.argtypes = [_Display]
_xlib.XGetImage.restype = ctypes.POINTER(_XImage)
_xlib.XGetImage.argtypes = [_Display, _Window, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                            ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
_xlib.XCreateFontCursor.restype = ctypes.c_ulong
_xlib.XCreateFontCursor.argtypes = [_Display, ctypes.c_uint]
_xlib.XDefineCursor.argtypes = [_Display, _Window, ctypes.c_ulong]
_xlib.XUndefineCursor.argtypes = [_Display, _Window]
_xlib.XFreeCursor.argtypes = [_Display, ctypes.c_ulong]
_xlib.XSync.argtypes = [_Display, ctypes.c_int]
_xlib.XFree.argtypes = [ctypes.c_void_p]
_xlib.XSetErrorHandler.restype = ctypes.c_void_p
_xlib.XSetErrorHandler.argtypes = [_ErrorHandler]
_xfixes.XFixesGetCursorImage.restype = ctypes.POINTER(_XFixesCursorImage)
_xfixes.XFixesGetCursorImage.argtypes = [_Display]

# A window that goes away while being read is an answer, not a reason to exit.
_ignore_errors = _ErrorHandler(lambda display, event: 0)
_xlib.XSetErrorHandler(_ignore_errors)

ALL_PLANES = ~0 & 0xFFFFFFFFFFFFFFFF
Z_PIXMAP = 2
# Shapes of the core cursor font.
XC_HAND1 = 58
XC_HAND2 = 60
XC_LEFT_PTR = 68


@dataclass(frozen=True)
class Picture:
    width: int
    height: int
    pixels: bytes  # 0xRRGGBB per pixel, 4 bytes each, row by row

    def rgb(self, x: int, y: int) -> int:
        offset = (y * self.width + x) * 4
        return int.from_bytes(self.pixels[offset:offset + 4], "little") & 0xFFFFFF


@dataclass(frozen=True)
class CursorImage:
    width: int
    height: int
    hotspot: tuple[int, int]
    argb: tuple[int, ...]


class Connection:
    """A client connection to the server, for reading pictures and the pointer."""

    def __init__(self, display: str):
        self.display = _xlib.XOpenDisplay(display.encode())
        if not self.display:
            raise RuntimeError(f"cannot connect to {display}")
        self.root = _xlib.XDefaultRootWindow(self.display)

    def close(self) -> None:
        _xlib.XCloseDisplay(self.display)

    def picture(self, window: int, width: int, height: int) -> Optional[Picture]:
        image = _xlib.XGetImage(self.display, window, 0, 0, width, height, ALL_PLANES, Z_PIXMAP)
        if not image:
            return None
        try:
            img = image.contents
            if img.bits_per_pixel != 32 or img.byte_order != 0:
                raise RuntimeError("expected 32-bit little-endian pixels")
            rows = ctypes.string_at(img.data, img.bytes_per_line * height)
            pixels = b"".join(rows[y * img.bytes_per_line:y * img.bytes_per_line + width * 4]
                              for y in range(height))
            return Picture(width, height, pixels)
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
