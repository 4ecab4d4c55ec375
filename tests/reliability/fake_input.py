"""Real key and pointer events through the X server's XTEST extension, sent
from the test's own process (Xlib and libXtst over ctypes), so that each
press and release goes out at the moment the test chooses, with no program
started for it.
"""

from __future__ import annotations

import ctypes

from harness import CheckFailed

_xlib = ctypes.CDLL("libX11.so.6")
_xtst = ctypes.CDLL("libXtst.so.6")

_xlib.XOpenDisplay.restype = ctypes.c_void_p
_xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
_xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
_xlib.XStringToKeysym.restype = ctypes.c_ulong
_xlib.XStringToKeysym.argtypes = [ctypes.c_char_p]
_xlib.XKeysymToKeycode.restype = ctypes.c_ubyte
_xlib.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
_xlib.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
_xtst.XTestQueryExtension.argtypes = [ctypes.c_void_p] + [ctypes.POINTER(ctypes.c_int)] * 4
_xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
_xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int,
                                       ctypes.c_ulong]
_xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int,
                                       ctypes.c_ulong]

CURRENT_TIME = 0


class FakeInput:
    """A connection of the test's own that sends input events."""

    def __init__(self, display: str):
        self.display = _xlib.XOpenDisplay(display.encode())
        if not self.display:
            raise CheckFailed(f"cannot connect to X display {display}")
        numbers = [ctypes.c_int() for _ in range(4)]
        if not _xtst.XTestQueryExtension(self.display, *map(ctypes.byref, numbers)):
            raise CheckFailed(f"the X server of {display} has no XTEST")
        self.keycodes: dict[str, int] = {}

    def close(self) -> None:
        _xlib.XCloseDisplay(self.display)

    def keycode(self, key: str) -> int:
        if key not in self.keycodes:
            code = _xlib.XKeysymToKeycode(self.display, _xlib.XStringToKeysym(key.encode()))
            if not code:
                raise CheckFailed(f"the keyboard has no key {key}")
            self.keycodes[key] = code
        return self.keycodes[key]

    def key(self, key: str, down: bool) -> None:
        _xtst.XTestFakeKeyEvent(self.display, self.keycode(key), down, CURRENT_TIME)
        self._sent()

    def move(self, x: int, y: int) -> None:
        """Moves the pointer to (x, y) on the root window."""
        _xtst.XTestFakeMotionEvent(self.display, -1, x, y, CURRENT_TIME)
        self._sent()

    def button(self, number: int, down: bool) -> None:
        _xtst.XTestFakeButtonEvent(self.display, number, down, CURRENT_TIME)
        self._sent()

    def _sent(self) -> None:
        # A round trip: the server has made the event when this returns.
        _xlib.XSync(self.display, 0)
