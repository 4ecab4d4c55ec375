"""The panel under real pointer events: what toggles the door, what the window
shows meanwhile, and the pointer's image over it."""

from __future__ import annotations

import os
import signal
import tempfile
from dataclasses import dataclass
from pathlib import Path
from typing import Callable

from program import (BACKGROUND, BESIDE, BESIDE_ROUNDED_END, CAPTION_TEXT, CLOSE,
                     DESCRIPTION_TEXT, ELSEWHERE_ON_CYLINDER, ON_CYLINDER, ON_OPEN_ONLY, OPEN,
                     SIZE, Binaries, Program, alternating_commands, caption_ink_right,
                     panel_height)
from xtest import XC_HAND1, XC_HAND2, XC_LEFT_PTR, CheckFailed, Timeout, Xvfb, check, wait_for


@dataclass(frozen=True)
class Gesture:
    name: str
    act: Callable[[Program], None]
    toggles: bool  # whether it sends a command (the first one: close)


GESTURES = [
    Gesture("click on the cylinder", lambda p: p.click(ON_CYLINDER), True),
    Gesture("double click on the cylinder", lambda p: p.click(ON_CYLINDER, repeat=2), True),
    Gesture("click on the caption's text", lambda p: p.click(CAPTION_TEXT), True),
    Gesture("right click on the cylinder", lambda p: p.click(ON_CYLINDER, button=3), False),
    Gesture("middle click on the cylinder", lambda p: p.click(ON_CYLINDER, button=2), False),
    Gesture("press on the cylinder, release beside it",
            lambda p: p.drag(ON_CYLINDER, BESIDE), False),
    Gesture("press beside the cylinder, release on it",
            lambda p: p.drag(BESIDE, ON_CYLINDER), False),
    Gesture("press on the cylinder, wander off, release on it",
            lambda p: p.drag(ON_CYLINDER, ELSEWHERE_ON_CYLINDER, via=BESIDE), True),
    Gesture("click on the description", lambda p: p.click(DESCRIPTION_TEXT), False),
    Gesture("click beside the rounded end", lambda p: p.click(BESIDE_ROUNDED_END), False),
]


def check_gesture(program, gesture: Gesture) -> None:
    """The gesture on a just started test build of the program (on X or on
    Wayland): the commands it sends, a click after it, and the exit code."""
    program.wait_for_window()
    program.wait_for_first_frame()
    gesture.act(program)
    expected = alternating_commands(1 if gesture.toggles else 0)
    commands = program.commands_so_far()
    check(commands == expected, f"{gesture.name}: commands {commands}, expected {expected}")
    # And the panel still takes the next click as usual.
    program.click(ELSEWHERE_ON_CYLINDER)
    expected = alternating_commands(len(expected) + 1)
    commands = program.wait_for_commands(len(expected))
    check(commands == expected, f"{gesture.name}, then a click: commands {commands}")
    program.check_ends_with_0(str(gesture.name))


# Where the pointer goes, in this order, and whether the hand shows there (else the arrow).
CURSOR_PLACES = [
    ("beside the cylinder, before the first visit", BESIDE, False),
    ("over the cylinder", ON_CYLINDER, True),
    ("beside the cylinder", BESIDE, False),
    ("over the caption, which lies over the cylinder", CAPTION_TEXT, True),
    ("over the description, below the cylinder", DESCRIPTION_TEXT, False),
    ("beside the rounded end", BESIDE_ROUNDED_END, False),
    ("just inside the cylinder's left side", (118, 130), True),
]


def run_gesture(xserver: Xvfb, binaries: Binaries, gesture: Gesture, scale: int) -> None:
    with Program(xserver, binaries.recording, scale=scale) as program:
        check_gesture(program, gesture)


def case_pointer(xserver: Xvfb, binaries: Binaries, scale: int = 1) -> None:
    click_shows_the_new_state_first(xserver, binaries, scale)
    # Scaled, the places matter more than the kinds of gesture.
    scaled = ("click on the cylinder", "click on the description")
    gestures = GESTURES if scale == 1 else [g for g in GESTURES if g.name in scaled]
    for gesture in gestures:
        run_gesture(xserver, binaries, gesture, scale)


def case_pointer_scale2(xserver: Xvfb, binaries: Binaries) -> None:
    case_pointer(xserver, binaries, scale=2)
    # A device pixel that would be on the cylinder if it were taken as logical.
    run_gesture(xserver, binaries,
                Gesture("click on device pixel (150, 130)",
                        lambda p: p.xserver.xdotool("mousemove", "--window", p.window, 150, 130,
                                                    "click", 1), False), scale=2)


def click_shows_the_new_state_first(xserver: Xvfb, binaries: Binaries, scale: int) -> None:
    """Each click toggles: the command goes out, and the window shows the new state
    while the drive is still moving the tray (the drive holds each command)."""
    with tempfile.TemporaryDirectory() as hold_dir:
        release = Path(hold_dir) / "release"
        with Program(xserver, binaries.recording, scale=scale,
                     env={"KELSOR_DOOR_HOLD": str(release)}) as program:
            program.wait_for_window()
            check(program.geometry[2:] == (SIZE[0] * scale, SIZE[1] * scale),
                  f"window size {program.geometry[2:]}")
            opened = program.wait_for_first_frame()
            open_height = panel_height(opened, scale)
            close_ink = caption_ink_right(opened, scale)
            check(open_height > 0 and close_ink > 0, "no cylinder or no caption at start")

            program.click(ON_CYLINDER)
            check(program.wait_for_commands(1) == [CLOSE], f"sent {program.commands()}")
            closed = program.wait_for_picture(
                "the closed cylinder and the caption OPEN while the door moves",
                lambda p: panel_height(p, scale) < open_height
                and 0 < caption_ink_right(p, scale) < close_ink)
            # Seen while the drive still held the command, not once it had let go.
            check(program.carried_out() == [],
                  "the new state was drawn only after the drive had finished")
            release.touch()

            program.click(ELSEWHERE_ON_CYLINDER)
            check(program.wait_for_commands(2) == [CLOSE, OPEN], f"sent {program.commands()}")
            program.wait_for_picture("the panel as it started, open and CLOSE",
                                     lambda p: p == opened)
            check(closed != opened, "closing changed nothing on screen")
            program.check_ends_with_0()
            check(program.carried_out() == ["close", "open"],
                  f"the drive carried out {program.carried_out()}")


COVER_COLOUR = 0xFF0000


def case_held_door(xserver: Xvfb, binaries: Binaries) -> None:
    """While the drive holds the door commands, the window goes on as if there were
    no drive: it draws each click, repaints when exposed, and closes at once; the
    commands clicked meanwhile are carried out afterwards, each once, in order."""
    with tempfile.TemporaryDirectory() as hold_dir:
        release = Path(hold_dir) / "release"
        with Program(xserver, binaries.recording, env={"KELSOR_DOOR_HOLD": str(release)}) \
                as program:
            program.wait_for_window()
            opened = program.wait_for_first_frame()
            program.click(ON_CYLINDER)
            closed = program.wait_for_picture("the closed panel",
                                              lambda p: p != opened and p == program.picture())

            program.connection.keep_no_backing_store(program.window)
            cover = program.connection.cover(program.geometry, COVER_COLOUR)
            check(program.picture() != closed, "the cover did not hide the window")
            program.connection.uncover(cover)
            program.wait_for_picture("the closed panel again, once exposed",
                                     lambda p: p == closed)

            program.click(ELSEWHERE_ON_CYLINDER)
            program.wait_for_picture("the open panel for the second click", lambda p: p == opened)
            program.click(ON_CYLINDER)
            program.wait_for_picture("the closed panel for the third click", lambda p: p == closed)
            check(program.carried_out() == [], "the drive finished while it was held")
            check(program.commands() == [CLOSE, OPEN, CLOSE], f"sent {program.commands()}")

            program.connection.ask_to_close(program.window)
            wait_for("the window to go while the drive holds its commands",
                     lambda: not program.connection.is_viewable(program.window))
            check(program.process.poll() is None and program.carried_out() == [],
                  "the program did not wait for the held commands")
            release.touch()
            program.check_exit_code_0(program.wait_for_exit())
            check(program.carried_out() == ["close", "open", "close"],
                  f"the drive carried out {program.carried_out()}")


def case_held_door_ended(xserver: Xvfb, binaries: Binaries) -> None:
    """Each door command takes 3 s: an ending signal right after three clicks takes
    the window away at once, and the three commands are still carried out, in order,
    before the program ends with 0; told to end once more meanwhile, it ends at once,
    with 0, leaving the commands not yet done."""
    for again in (False, True):
        with Program(xserver, binaries.recording,
                     env={"KELSOR_DOOR_HOLD_MS": "3000"}) as program:
            program.wait_for_window()
            opened = program.wait_for_first_frame()
            for i, point in enumerate((ON_CYLINDER, ELSEWHERE_ON_CYLINDER, ON_CYLINDER)):
                program.click(point)
                program.wait_for_commands(i + 1)
            program.wait_for_picture("the closed panel",
                                     lambda p: p != opened and p == program.picture())
            program.process.send_signal(signal.SIGTERM)
            wait_for("the window to go", lambda: not program.connection.is_viewable(program.window))
            # Nine seconds of commands were clicked; the window went before the last began.
            check(len(program.carried_out()) < 3, "the window stayed until the drive was done")
            if again:
                # Told again once the window is destroyed, while the drive works.
                wait_for("the window to be destroyed",
                         lambda: not program.connection.exists(program.window))
                wait_for("the first command to be carried out", lambda: program.carried_out())
                program.process.send_signal(signal.SIGTERM)
            program.check_exit_code_0(program.wait_for_exit())
            done = program.carried_out()
            if again:
                check(done in (["close"], ["close", "open"]),
                      f"told twice, the drive carried out {done}")
            else:
                check(done == ["close", "open", "close"], f"the drive carried out {done}")


class CursorWatch:
    """The pointer's image as the server shows it, told apart as the hand or the arrow."""

    def __init__(self, program: Program, xserver: Xvfb):
        self.program = program
        far_from_window = (xserver.size[0] - 20, xserver.size[1] - 20)
        xserver.xdotool("mousemove", *far_from_window)
        self.before = program.connection.cursor()

        def font_cursor(shape: int):
            return program.connection.font_cursor_image(shape, xserver, far_from_window)

        # Qt asks by name and takes the first it finds: either hand will do.
        self.hand = frozenset({font_cursor(XC_HAND1), font_cursor(XC_HAND2)})
        self.arrow = frozenset({font_cursor(XC_LEFT_PTR)})
        check(self.before not in self.hand | self.arrow and not self.hand & self.arrow,
              "the server's cursors cannot be told apart")
        check(program.connection.cursor() == self.before,
              "the root window's cursor was not restored")

    def expect(self, expected: frozenset, where: str) -> None:
        name = "hand" if expected is self.hand else "arrow"
        try:
            wait_for(f"the {name} cursor {where}",
                     lambda: self.program.connection.cursor() in expected)
        except Timeout as timeout:
            shown = self.program.connection.cursor()
            other = ("the root window's" if shown == self.before else "the hand"
                     if shown in self.hand else "the arrow" if shown in self.arrow else "another")
            raise CheckFailed(f"{timeout}; shows {other} cursor")


def cursor_program(xserver: Xvfb, binaries: Binaries, no_themes: str) -> Program:
    # No cursor theme: Qt falls back to the core cursor font, which the test can draw too.
    program = Program(xserver, binaries.recording, env={"XCURSOR_PATH": no_themes})
    # The same for this process, whose Xlib would otherwise look for themed cursors too.
    os.environ["XCURSOR_PATH"] = no_themes
    os.environ.pop("XCURSOR_THEME", None)
    return program


def case_cursor(xserver: Xvfb, binaries: Binaries) -> None:
    """The pointer's image from the server: a hand over the cylinder, an arrow beside it."""
    with tempfile.TemporaryDirectory() as no_themes, \
            cursor_program(xserver, binaries, no_themes) as program:
        program.wait_for_window()
        program.wait_for_first_frame()
        cursors = CursorWatch(program, xserver)
        for where, point, hand in CURSOR_PLACES:
            program.move(point)
            cursors.expect(cursors.hand if hand else cursors.arrow, where)
        program.check_ends_with_0()


def case_cursor_scene(xserver: Xvfb, binaries: Binaries) -> None:
    """The pointer's image follows what lies under a resting pointer: after a click
    changes the scene, and when the pointer comes into the window without moving."""
    with tempfile.TemporaryDirectory() as no_themes, \
            cursor_program(xserver, binaries, no_themes) as program:
        program.wait_for_window()
        program.wait_for_first_frame()
        cursors = CursorWatch(program, xserver)

        program.move(ON_OPEN_ONLY)
        cursors.expect(cursors.hand, "over the open cylinder")
        xserver.xdotool("click", 1)  # where the pointer rests
        check(program.wait_for_commands(1) == [CLOSE], f"sent {program.commands()}")
        program.wait_for_picture("the closed cylinder, clear of the resting pointer",
                                 lambda p: p.rgb(*program.device(ON_OPEN_ONLY)) == BACKGROUND)
        cursors.expect(cursors.arrow, "beside the cylinder, which the click flattened")

        # Covered, the window sees no motion: the pointer comes back somewhere new.
        for point, expected, where in ((ON_CYLINDER, cursors.hand, "over the cylinder"),
                                       (BESIDE, cursors.arrow, "beside the cylinder")):
            with program.connection.covering(program.geometry):
                program.move(point)
            cursors.expect(expected, f"coming back into the window {where}, without a move")
        program.check_ends_with_0()
