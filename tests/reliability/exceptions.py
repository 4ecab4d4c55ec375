#!/usr/bin/env python3
"""Exceptions in a click, with real pointer events.

The recording program throws where KELSOR_THROW says: in the click handler in
place of sending the command, or while the panel is being changed. Either
way the error box shows it, and once the box is dismissed the toggle goes on
from the state the handler had reached: the door state is changed first, so
the next click carries on from the new one, and a command that threw was
never sent.

Usage: exceptions.py RECORDING_KELSOR [CHECK...]
"""

from __future__ import annotations

import sys
from pathlib import Path

import harness
from harness import CLOSED, OPEN, check, wait_for

SPOTS = [harness.ON_CYLINDER[i] for i in (0, 3, 6, 9, 12)]  # far apart: no double clicks


class Panel:
    """The recording program on a display, clicked at spots far apart."""

    def __init__(self, app: harness.Program, display: str, log: Path):
        self.app, self.display, self.log = app, display, log
        self.window = app.main_window(harness.MAIN_TITLE)
        self.x = harness.XConnection(display)
        self.opened = harness.first_picture(self.x, self.window)
        self.clicks = 0

    def click(self) -> None:
        self.clicks += 1
        spot = SPOTS[self.clicks % len(SPOTS)]
        harness.xdotool(self.display, "mousemove", "--window", self.window, *spot, "click", 1)

    def click_sending(self, command: str) -> None:
        sent = len(harness.recorded(self.log))
        self.click()
        commands = wait_for(f"the command of click {self.clicks}",
                            lambda: harness.recorded(self.log)[sent:])
        check(commands == [command], f"click {self.clicks} sent {commands}, expected {command!r}")

    def click_throwing(self) -> None:
        sent = len(harness.recorded(self.log))
        self.click()
        box = wait_for("the error box", lambda: harness.windows(self.display, harness.BOX_TITLE))
        check(len(box) == 1, f"{len(box)} error boxes")
        check(len(harness.recorded(self.log)) == sent, "a command that threw was recorded")
        harness.xdotool(self.display, "windowfocus", "--sync", box[0], "key", "Return")
        wait_for("the error box to go",
                 lambda: not harness.windows(self.display, harness.BOX_TITLE))
        check(len(harness.recorded(self.log)) == sent, "dismissing the box sent a command")

    def shows_door(self, opened: bool) -> None:
        picture = harness.picture_where(self.x, self.window, "the panel's picture", lambda p: True)
        check(picture.same_as(self.opened) == opened,
              f"the panel does not show the door {'open' if opened else 'closed'}")

    def close(self) -> None:
        check(self.x.is_viewable(self.window), "the window is no longer shown")
        self.x.ask_to_close(self.window)
        check(self.app.wait_for_exit() == 0, "the program did not end with 0 when closed")
        self.x.close()


def with_panel(throw: str, steps) -> None:
    with harness.scratch_folder() as folder, harness.x_server() as display:
        log = folder / "commands.log"
        env = {"KELSOR_DOOR_LOG": str(log), "KELSOR_THROW": throw}
        with harness.Program([RECORDING], display, env=env) as app:
            panel = Panel(app, display, log)
            steps(panel)
            panel.close()


def handler_throws(panel: Panel) -> None:
    panel.click_sending(CLOSED)
    panel.click_throwing()  # the second click's "Open" throws
    panel.shows_door(opened=True)
    panel.click_sending(CLOSED)
    panel.shows_door(opened=False)
    panel.click_sending(OPEN)


def panel_change_throws(panel: Panel) -> None:
    panel.click_throwing()  # the first click throws as the cylinder changes
    # The door state had changed: the next click sends "Open".
    panel.click_sending(OPEN)
    panel.shows_door(opened=True)
    panel.click_sending(CLOSED)
    panel.shows_door(opened=False)


if __name__ == "__main__":
    RECORDING = sys.argv[1]
    harness.main_of({
        "handler_throws": lambda: with_panel("send:2", handler_throws),
        "panel_change_throws": lambda: with_panel("change:1", panel_change_throws),
    }, sys.argv[2:])
