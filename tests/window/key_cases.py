"""The keys that click the panel, as a person presses them on a real keyboard
(XTEST on X, a virtual keyboard under Wayland): each distinct press counts,
also when the window handles them late, all at once; a held key counts once,
however many repeats the keyboard makes."""

from __future__ import annotations

import signal
import time

from program import BESIDE, Binaries, Program, alternating_commands
from xtest import Xvfb, check, wait_for

# A person's pace: a key goes down for a moment, the next press comes a
# little later.
TAP_SECONDS = 0.08
APART_SECONDS = 0.3
PRESSES = 5
# Held well past the keyboard's auto-repeat delay (660 ms on X, 600 ms on
# sway), so that repeats come.
HOLD_SECONDS = 1.5


def taps(keyboard, key: str, count: int) -> None:
    """`count` presses of `key` at a person's pace: held 80 ms, 300 ms apart."""
    for i in range(count):
        if i:
            time.sleep(APART_SECONDS - TAP_SECONDS)
        keyboard.down(key)
        time.sleep(TAP_SECONDS)
        keyboard.up(key)


def hold(keyboard, key: str) -> None:
    keyboard.down(key)
    time.sleep(HOLD_SECONDS)
    keyboard.up(key)


def check_presses(panel, keyboard, key: str) -> None:
    """Presses of `key` while the program is stopped (SIGSTOP), then continued:
    one door command each; then the key held: one more. `panel` is a run of the
    test build that has the keyboard (on X or under Wayland), `keyboard` has
    down(key) and up(key). Return and keypad Enter click on press, Space on
    release."""
    sent = len(panel.commands_so_far())
    panel.process.send_signal(signal.SIGSTOP)
    try:
        taps(keyboard, key, PRESSES)
    finally:
        panel.process.send_signal(signal.SIGCONT)
    expected = alternating_commands(sent + PRESSES)
    wait_for_commands(panel, len(expected),
                      f"{PRESSES} presses of {key} 300 ms apart while the window was stopped")
    commands = panel.commands_so_far()
    check(commands == expected,
          f"{PRESSES} presses of {key} 300 ms apart while the window was stopped: "
          f"{len(commands) - sent} door command(s), expected {PRESSES}")

    # The last of the five was let go moments ago: the hold comes at a person's pace too.
    time.sleep(APART_SECONDS - TAP_SECONDS)
    hold(keyboard, key)
    expected = alternating_commands(len(expected) + 1)
    wait_for_commands(panel, len(expected), f"{key} held {HOLD_SECONDS} s")
    commands = panel.commands_so_far()
    check(commands == expected,
          f"{key} held {HOLD_SECONDS} s: {len(commands) - len(expected) + 1} door command(s), "
          "expected 1")


def wait_for_commands(panel, count: int, after: str) -> None:
    wait_for(f"{count} door commands in all after {after}", lambda: len(panel.commands()) >= count,
             status=lambda: f"{len(panel.commands())} sent")


# --- on X ---

class XKeyboard:
    """The X server's keyboard through XTEST (xdotool)."""

    def __init__(self, xserver):
        self.xserver = xserver

    def down(self, key: str) -> None:
        self.xserver.xdotool("keydown", key)

    def up(self, key: str) -> None:
        self.xserver.xdotool("keyup", key)


def case_keys_apart(xserver: Xvfb, binaries: Binaries) -> None:
    """Return, keypad Enter and Space, each pressed five times while the window is
    stopped, then held with the server's auto-repeat on."""
    with Program(xserver, binaries.recording) as program:
        program.wait_for_window()
        program.wait_for_first_frame()
        connection = program.connection
        connection.set_auto_repeat(True)
        check(connection.auto_repeat(), "the X server's keyboard does not auto-repeat")
        program.move(BESIDE)  # for the wheel mark that counts what was sent (no click)
        xserver.xdotool("windowfocus", "--sync", program.window)
        keyboard = XKeyboard(xserver)
        for key in ("Return", "KP_Enter", "space"):
            check_presses(program, keyboard, key)
        program.check_ends_with_0()
