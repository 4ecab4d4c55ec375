"""Activations of the button as people and their tools make them, in a random
order from a seed: Return, keypad Enter and Space through XTEST, clicks on the
cylinder, and Press through AT-SPI. Each waits until the button's new name
comes in from AT-SPI, so that the program has taken it before the next.

Paced so that no two presses of one key can be taken for a key held, whether
the held-key rule goes by when the window handles the events or by when they
happened: a key is pressed again only once a later key or click has been
taken (so the window has handled the key's release), HANDLED_GAP after that,
and SAME_KEY_GAP after its release.
"""

from __future__ import annotations

import math
import random
import time
from dataclasses import dataclass, field

from accessibility_cases import do_action
from atspi_session import AtspiSession
from fake_input import FakeInput
from harness import DEADLINE, ON_CYLINDER, CheckFailed, check

KEYS = ("Return", "KP_Enter", "space")
CLICK, PRESS = "click", "press"
# How often each kind comes.
WEIGHTS = {"Return": 2, "KP_Enter": 2, "space": 2, CLICK: 3, PRESS: 1}
HOLD_SECONDS = (0.020, 0.040)  # a key or button held, as a person taps
GAP_SECONDS = (0.0, 0.010)  # after the button took one, before the next
HANDLED_GAP = 0.1  # well past the held-key rule's 50 ms
SAME_KEY_GAP = 0.2
FAR = 20  # clicks in turn lie far apart: none is a double click
NAMES = ("OPEN", "CLOSE")  # the button's name after an odd and an even count


@dataclass
class Activation:
    kind: str
    # Wall-clock times, as strace -ttt gives: its first event, and the one that
    # acts (a click's and Space's release, the other keys' press).
    began: float
    acts: float


@dataclass
class Button:
    """The button on the screen and on the accessibility bus."""
    accessible: object
    press_action: int
    origin: tuple[int, int]  # the window's place on the screen


@dataclass
class Activations:
    session: AtspiSession
    fake_input: FakeInput
    button: Button
    rng: random.Random
    made: list[Activation] = field(default_factory=list)
    seen_events: int = 0
    last_click: tuple[int, int] = (0, 0)
    released: dict[str, float] = field(default_factory=dict)  # keys not yet taken as up
    free_at: dict[str, float] = field(default_factory=dict)

    def make(self, last: bool = False) -> None:
        """One more activation; the last is a click, so that no focus outline
        is left on the final picture."""
        kind = CLICK if last else self.choose()
        began = time.time()
        if kind in KEYS:
            acts = self.tap(kind)
        elif kind == CLICK:
            acts = self.click()
        else:
            acts = time.time()
            if not do_action(self.button.accessible, self.button.press_action):
                raise CheckFailed(f"Press was refused at activation {len(self.made) + 1}")
        self.made.append(Activation(kind, began, acts))
        self.wait_taken()
        self.taken(kind, began, time.time())
        time.sleep(self.rng.uniform(*GAP_SECONDS))

    def choose(self) -> str:
        while True:
            now = time.time()
            kinds = [kind for kind in WEIGHTS if kind not in KEYS
                     or (kind not in self.released and now >= self.free_at.get(kind, 0.0))]
            if kinds:
                return self.rng.choices(kinds, [WEIGHTS[kind] for kind in kinds])[0]
            time.sleep(0.005)

    def tap(self, key: str) -> float:
        pressed = time.time()
        self.fake_input.key(key, True)
        time.sleep(self.rng.uniform(*HOLD_SECONDS))
        released = time.time()
        self.fake_input.key(key, False)
        self.released[key] = released
        return released if key == "space" else pressed

    def click(self) -> float:
        spot = self.rng.choice([s for s in ON_CYLINDER if math.dist(s, self.last_click) >= FAR])
        self.last_click = spot
        self.fake_input.move(self.button.origin[0] + spot[0], self.button.origin[1] + spot[1])
        self.fake_input.button(1, True)
        time.sleep(self.rng.uniform(*HOLD_SECONDS))
        released = time.time()
        self.fake_input.button(1, False)
        return released

    def taken(self, kind: str, began: float, at: float) -> None:
        """A key's release is handled once a later key or click is taken;
        Space is taken only after its own release has been."""
        for key, released in list(self.released.items()):
            if (kind != PRESS and released <= began) or key == kind == "space":
                self.free_at[key] = max(released + SAME_KEY_GAP, at + HANDLED_GAP)
                del self.released[key]

    def wait_taken(self) -> None:
        """Waits for the button's name-changed event of this activation."""
        count, kind = len(self.made), self.made[-1].kind
        wanted = NAMES[(count - 1) % 2]
        end = time.monotonic() + DEADLINE
        while (name := self.next_name()) is None:
            if time.monotonic() > end:
                raise CheckFailed(f"activation {count} ({kind}) did not rename the button "
                                  f"within {DEADLINE:.0f} s")
            time.sleep(0.001)
        check(name == wanted,
              f"activation {count} ({kind}) renamed the button {name!r}, expected {wanted!r}")

    def next_name(self) -> str | None:
        """The name the button's next name-changed event carries, if it has come."""
        self.session.pump()
        for event in self.session.events[self.seen_events:]:
            self.seen_events += 1
            if event.type.endswith("accessible-name") and event.source == self.button.accessible:
                return event.any_data
        return None
