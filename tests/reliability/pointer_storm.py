#!/usr/bin/env python3
"""A storm of real pointer events on the cylinder.

About a thousand clicks, as fast as xdotool sends them, mixed with double and
triple clicks, presses dragged off the cylinder, clicks beside it and moves in
and out of the window. Afterwards the program must still answer a click, show
the picture that the number of toggles predicts, and have sent exactly one
door command per toggle, alternating from "Closed".

Usage: pointer_storm.py PROGRAM
"""

from __future__ import annotations

import math
import random
import sys
from dataclasses import dataclass
from pathlib import Path

import harness
from harness import check, wait_for

# Qt's double-click distance; clicks of the storm are either at the same spot
# as the press before them or well away from it, never in between.
DOUBLE_CLICK_DISTANCE = 5
FAR = 20
BURST_DELAY_MS = 30  # well inside the double-click interval of 400 ms


@dataclass(frozen=True)
class Press:
    position: tuple[int, int]
    in_burst: bool  # follows the press before it by BURST_DELAY_MS at the same spot
    clicks: bool  # pressed and released on the cylinder


def expected_toggles(presses: list[Press]) -> int:
    """A press at the spot of the press before it, within the double-click
    interval, is the second press of a double click and does not click, unless
    that press before was itself such a second press (a triple click is a
    double click and a click)."""
    toggles = 0
    previous: Press | None = None
    previous_was_second = False
    for press in presses:
        near = previous is not None and math.dist(previous.position,
                                                  press.position) <= DOUBLE_CLICK_DISTANCE
        # Only presses of a burst may be near each other: no toggle count hangs on timing.
        check(near == press.in_burst, f"ambiguous storm plan at {press}")
        second = press.in_burst and not previous_was_second
        if press.clicks and not second:
            toggles += 1
        previous, previous_was_second = press, second
    return toggles


class Storm:
    """The xdotool commands of the storm, and the presses they make."""

    def __init__(self, window: int, seed: int, last_press: tuple[int, int]):
        self.window = window
        self.random = random.Random(seed)
        self.arguments: list[str | int] = []
        self.presses: list[Press] = []
        self.last = last_press

    def spot_away(self, spots: list[tuple[int, int]]) -> tuple[int, int]:
        return self.random.choice([s for s in spots if math.dist(s, self.last) >= FAR])

    def move(self, spot: tuple[int, int]) -> None:
        self.arguments += ["mousemove", "--window", self.window, *spot]

    def burst(self, count: int) -> None:
        spot = self.spot_away(harness.ON_CYLINDER)
        self.move(spot)
        if count == 1:  # xdotool's click waits after the last one too
            self.arguments += ["mousedown", 1, "mouseup", 1]
        else:
            self.arguments += ["click", "--repeat", count, "--delay", BURST_DELAY_MS, 1]
        self.presses += [Press(spot, i > 0, True) for i in range(count)]
        self.last = spot

    def dragged_off(self) -> None:
        spot = self.spot_away(harness.ON_CYLINDER)
        self.move(spot)
        self.arguments += ["mousedown", 1]
        self.move(self.random.choice(harness.OFF_CYLINDER))
        self.arguments += ["mouseup", 1]
        self.presses.append(Press(spot, False, False))
        self.last = spot

    def beside(self) -> None:
        spot = self.spot_away(harness.OFF_CYLINDER)
        self.move(spot)
        self.arguments += ["mousedown", 1, "mouseup", 1]
        self.presses.append(Press(spot, False, False))
        self.last = spot

    def wander(self) -> None:
        for _ in range(self.random.randint(1, 4)):
            # Anywhere on the screen, the window's corner at (0, 0) included.
            self.arguments += ["mousemove", self.random.randint(0, 799),
                               self.random.randint(0, 599)]

    def fill(self, clicks: int) -> None:
        kinds = [(lambda: self.burst(1), 12), (lambda: self.burst(2), 4),
                 (lambda: self.burst(3), 1), (self.dragged_off, 1), (self.beside, 1),
                 (self.wander, 3)]
        actions, weights = zip(*kinds)
        while len(self.presses) < clicks:
            self.random.choices(actions, weights)[0]()


def click_and_wait(display: str, window: int, spot: tuple[int, int], log: Path,
                   count: int) -> None:
    harness.xdotool(display, "mousemove", "--window", window, *spot, "click", 1)
    wait_for(f"door command {count}", lambda: len(harness.recorded(log)) >= count)


def storm(program: str) -> None:
    with harness.scratch_folder() as folder, harness.x_server() as display:
        log = folder / "commands.log"
        with harness.Program([program], display, env={"KELSOR_DOOR_LOG": str(log)}) as app:
            window = app.main_window(harness.MAIN_TITLE)
            x = harness.XConnection(display)
            opened = harness.first_picture(x, window)
            click_and_wait(display, window, harness.CENTRE, log, 1)
            closed = harness.picture_where(x, window, "the closed picture",
                                           lambda p: not p.same_as(opened))

            plan = Storm(window, seed=1905, last_press=harness.CENTRE)
            plan.fill(clicks=1000)
            storm_toggles = expected_toggles(plan.presses)
            harness.xdotool(display, *plan.arguments)
            wait_for("the storm's door commands",
                     lambda: len(harness.recorded(log)) >= 1 + storm_toggles,
                     status=lambda: f"{len(harness.recorded(log)) - 1} of {storm_toggles} sent")

            # One more click: the program still answers, and, its command
            # coming after every earlier event, the count is now final.
            total = 2 + storm_toggles
            click_and_wait(display, window, plan.spot_away(harness.ON_CYLINDER), log, total)
            commands = harness.recorded(log)
            check(len(commands) == total,
                  f"{len(commands)} door commands for {total} toggles")
            harness.check_alternating(commands)

            check(x.is_viewable(window), "the window is no longer shown")
            expected = opened if total % 2 == 0 else closed
            now = harness.picture_where(x, window, "the open or the closed picture",
                                        lambda p: p.same_as(opened) or p.same_as(closed))
            check(now.same_as(expected),
                  f"after {total} toggles the picture shows the door "
                  f"{'closed' if now.same_as(closed) else 'open'}")

            x.ask_to_close(window)
            check(app.wait_for_exit() == 0, "the program did not end with 0 when closed")
            x.close()
        print(f"{len(plan.presses)} presses in the storm, {storm_toggles} toggles")


if __name__ == "__main__":
    harness.main_of({"storm": lambda: storm(sys.argv[1])}, sys.argv[2:])
