"""The panel as a screen reader sees it and a keyboard user works it: the
accessible tree, Press, the keys, and the focus outline. Door commands are
those of the test build (tests/support/RecordingDoor.cpp)."""

from __future__ import annotations

import tempfile
from contextlib import contextmanager
from pathlib import Path
from typing import Iterator, Optional

from atspi_session import AtspiSession, descendants, state_names
from key_cases import XKeyboard, check_presses
from program import (BACKGROUND, BESIDE, CLOSE, ON_CYLINDER, OPEN, TITLE, Binaries, Picture,
                     Program, alternating_commands)
from xtest import CheckFailed, check

APP_NAME = "kelsor"
DESCRIPTION_LINE = "ドライブのドア－を開閉します"  # the line as shown, in Japanese
# What the button does, in the user's language: English unless translated.
DESCRIPTIONS = [
    ("C.UTF-8", "Opens and closes the drive's door"),
    ("en_US.UTF-8", "Opens and closes the drive's door"),
    ("de_DE.UTF-8", "Opens and closes the drive's door"),
    ("ja_JP.UTF-8", "ドライブのドアを開閉します"),
]
LABEL2_BOX = (104, 200, 200, 25)  # x, y, width, height in the window

# A person's timing: a key goes down for a moment; between keys, a little more.
TAP_SECONDS = 0.08
BETWEEN_KEYS_SECONDS = 0.15
# Held well past the keyboard's auto-repeat delay, so that repeats come.
HOLD_SECONDS = 1.5


@contextmanager
def started(session: AtspiSession, binaries: Binaries,
            env: Optional[dict[str, str]] = None) -> Iterator[tuple[Program, object]]:
    """The test build, shown, with accessibility on, and its application object;
    in an English locale unless `env` says otherwise."""
    extra = {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1", **in_locale("C.UTF-8"), **(env or {})}
    with Program(session.xserver, binaries.recording, env=extra) as program:
        program.wait_for_window()
        program.wait_for_first_frame()
        yield program, session.application(APP_NAME)
        program.check_ends_with_0()


def in_locale(name: str) -> dict[str, str]:
    return {"LANG": name, "LC_ALL": name, "LANGUAGE": ""}


def the_button(app):
    buttons = [node for node in descendants(app)
               if node.getRole() == app_role(app, "ROLE_PUSH_BUTTON")]
    check(len(buttons) == 1, f"{len(buttons)} buttons in the tree, expected 1")
    return buttons[0]


def app_role(app, name: str):
    import pyatspi
    return getattr(pyatspi, name)


def action_index(button, name: str) -> int:
    action = button.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    check(name in names, f"the button's actions are {names}, no {name}")
    return names.index(name)


def do_action(node, index: int) -> bool:
    from gi.repository import GLib
    try:
        return node.queryAction().doAction(index)
    except GLib.Error as error:
        raise CheckFailed(f"the action did not answer: {error}") from None


def extents(node) -> tuple[int, int, int, int]:
    import pyatspi
    box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return box.x, box.y, box.width, box.height


def sync(session: AtspiSession, node) -> None:
    """A round trip to the program: every signal it sent before has come in."""
    extents(node)
    session.pump()


def name_now(node) -> str:
    node.clear_cache()
    return node.name


# --- pictures ---

def is_highlight(rgb: int) -> bool:
    """The palette's highlight (blue by default), also blended with what lies below;
    nothing else in the panel is blue."""
    r, g, b = rgb >> 16, (rgb >> 8) & 0xFF, rgb & 0xFF
    return b > g + 20 and b > r + 40


def highlight_pixels(picture: Picture) -> list[tuple[int, int]]:
    return [(x, y) for y in range(picture.height) for x in range(picture.width)
            if is_highlight(picture.rgb(x, y))]


def drawn_box(picture: Picture) -> tuple[int, int, int, int]:
    """The box around every pixel that is not background, outside the description's
    label (the caption lies over the cylinder): x, y, width, height."""
    lx, ly, lw, lh = LABEL2_BOX
    xs, ys = [], []
    for y in range(picture.height):
        for x in range(picture.width):
            in_label = lx <= x < lx + lw and ly <= y < ly + lh
            if not in_label and picture.rgb(x, y) != BACKGROUND:
                xs.append(x)
                ys.append(y)
    check(bool(xs), "nothing drawn")
    return min(xs), min(ys), max(xs) - min(xs) + 1, max(ys) - min(ys) + 1


def focus_window(program: Program) -> None:
    """What a window manager does when the window is chosen: the keyboard goes to it."""
    program.xserver.xdotool("windowfocus", "--sync", program.window)


def tap(program: Program, key: str) -> None:
    program.xserver.xdotool("keydown", key, "sleep", TAP_SECONDS, "keyup", key,
                            "sleep", BETWEEN_KEYS_SECONDS)


def hold(program: Program, key: str) -> None:
    program.xserver.xdotool("keydown", key, "sleep", HOLD_SECONDS, "keyup", key,
                            "sleep", BETWEEN_KEYS_SECONDS)


def outline_shown(program: Program) -> Picture:
    return program.wait_for_picture("the focus outline", lambda p: bool(highlight_pixels(p)))


def outline_gone(program: Program) -> Picture:
    return program.wait_for_picture("a picture without the focus outline",
                                    lambda p: not highlight_pixels(p) and p == program.picture())


def check_outline_round_button(program: Program, app) -> None:
    """The outline shows, and all of it lies just outside the button's extents."""
    shown = program.wait_for_picture("the focus outline, still",
                                     lambda p: bool(highlight_pixels(p)) and p == program.picture())
    x, y, width, height = extents(the_button(app))
    wx, wy = program.geometry[:2]
    left, top, right, bottom = x - wx, y - wy, x - wx + width, y - wy + height
    pixels = highlight_pixels(shown)
    xs = [p[0] for p in pixels]
    ys = [p[1] for p in pixels]
    margin = 6
    check(left - margin <= min(xs) < left and right <= max(xs) < right + margin
          and top - margin <= min(ys) < top and bottom <= max(ys) < bottom + margin,
          f"the outline spans x {min(xs)}-{max(xs)}, y {min(ys)}-{max(ys)}; "
          f"the button {left}-{right}, {top}-{bottom}")


# --- cases ---

def case_tree(session: AtspiSession, binaries: Binaries) -> None:
    """The window, the button and its caption as a screen reader finds them."""
    with started(session, binaries) as (program, app):
        frames = [node for node in descendants(app)
                  if node.getRole() == app_role(app, "ROLE_FRAME")]
        check([f.name for f in frames] == [TITLE], f"windows {[f.name for f in frames]}")

        button = the_button(app)
        check(button.name == "CLOSE", f"the button's name is {button.name!r}")
        action = button.queryAction()
        actions = [action.getName(i) for i in range(action.nActions)]
        check(actions == ["Press", "SetFocus"], f"the button's actions are {actions}")
        # Space and Return work any button: no shortcut of this one.
        keys = [action.getKeyBinding(i) for i in range(action.nActions)]
        check(not any(keys), f"the button's actions have the keys {keys}")
        check("focusable" in state_names(button), f"states {state_names(button)}")

        # The caption is the button's name and nothing else; the fixed line is text.
        texts = [node.name for node in descendants(app)]
        check(texts.count("CLOSE") == 1, f"'CLOSE' is said {texts.count('CLOSE')} times")
        check(DESCRIPTION_LINE in texts, f"the fixed line is not in the tree: {texts}")

        # The button's place is where it is drawn.
        x, y, width, height = drawn_box(program.picture())
        wx, wy = program.geometry[:2]
        seen = (wx + x, wy + y, width, height)
        told = extents(button)
        check(all(abs(a - b) <= 1 for a, b in zip(told[:2], seen[:2]))
              and all(abs((a + c) - (b + d)) <= 1 for a, b, c, d in
                      zip(told[:2], seen[:2], told[2:], seen[2:])),
              f"the button's extents are {told}, the picture shows {seen}")

        # The keyboard comes to the window: the focus is the button's, announced last.
        focus_window(program)
        session.wait_for("the button focused",
                         lambda: "focused" in state_names(button) or None)
        sync(session, button)
        focused = [e for e in session.events
                   if e.type == "object:state-changed:focused" and e.detail1 == 1]
        check(bool(focused) and focused[-1].source == button,
              "the last focus event is not the button's: "
              f"{[(e.source.getRoleName(), e.source.name) for e in focused]}")
        check("focused" not in state_names(button.parent),
              "the viewport says it has the focus too")


def case_description(session: AtspiSession, binaries: Binaries) -> None:
    """The button's description is in the user's language, English by default;
    the fixed line is shown as it is."""
    for locale, description in DESCRIPTIONS:
        with started(session, binaries, env=in_locale(locale)) as (program, app):
            button = the_button(app)
            check(button.description == description,
                  f"in {locale}, the button's description is {button.description!r}")
            texts = [node.name for node in descendants(app)]
            check(DESCRIPTION_LINE in texts, f"in {locale}, the fixed line is not shown: {texts}")


def renamed(session: AtspiSession, button, name: str, since: int) -> None:
    """Waits for the button's name-changed event after event number `since`; the
    event carries the new name, as a screen reader takes it from there."""
    events = session.wait_for(f"the button's name-changed event", lambda: [
        e for e in session.events[since:] if e.type.endswith("accessible-name")
        and e.source == button])
    check([e.any_data for e in events] == [name],
          f"the name-changed events carry {[e.any_data for e in events]}, expected [{name!r}]")
    check(name_now(button) == name, f"the name is {name_now(button)!r}, expected {name!r}")


def case_press(session: AtspiSession, binaries: Binaries) -> None:
    """Press sends the door command and renames the button, without keeping the
    screen reader waiting while the door moves."""
    with tempfile.TemporaryDirectory() as hold_dir:
        release = Path(hold_dir) / "release"
        with started(session, binaries, env={"KELSOR_DOOR_HOLD": str(release)}) as (program, app):
            button = the_button(app)
            press = action_index(button, "Press")
            since = len(session.events)
            # Answered at once, though the door will keep the program busy.
            check(do_action(button, press), "Press was refused")
            check(program.wait_for_commands(1) == [CLOSE], f"sent {program.commands()}")
            release.touch()  # the program is in the door call until now
            renamed(session, button, "OPEN", since)

            since = len(session.events)
            check(do_action(button, press), "the second Press was refused")
            check(program.wait_for_commands(2) == [CLOSE, OPEN], f"sent {program.commands()}")
            renamed(session, button, "CLOSE", since)


def case_keys(session: AtspiSession, binaries: Binaries) -> None:
    """Tab, then Space, Return and keypad Enter each act once, held or typed."""
    with started(session, binaries) as (program, app):
        program.move(BESIDE)  # for the wheel mark that counts what was sent (no click)
        focus_window(program)
        tap(program, "Tab")
        table = [
            ("Space after Tab", lambda: tap(program, "space")),
            ("Return", lambda: tap(program, "Return")),
            ("keypad Enter", lambda: tap(program, "KP_Enter")),
            ("a held Space", lambda: hold(program, "space")),
            ("a held Return", lambda: hold(program, "Return")),
            ("Space again", lambda: tap(program, "space")),
        ]
        for count, (keys, act) in enumerate(table, start=1):
            act()
            # Space acts on release, a moment later: wait for it before counting.
            program.wait_for_commands(count)
            commands = program.commands_so_far()
            check(commands == alternating_commands(count),
                  f"after {keys}: commands {commands}, expected {alternating_commands(count)}")
        check(name_now(the_button(app)) == "CLOSE", "the button's name did not follow the keys")


def case_keys_apart(session: AtspiSession, binaries: Binaries) -> None:
    """Return, keypad Enter and Space pressed five times while the program is
    stopped, then held: the accessibility bridge holds each key back and gives
    the window copies with no time, yet each press counts, and a held key once."""
    with started(session, binaries) as (program, app):
        program.connection.set_auto_repeat(True)
        program.move(BESIDE)  # for the wheel mark that counts what was sent (no click)
        focus_window(program)
        session.wait_for("the button focused",
                         lambda: "focused" in state_names(the_button(app)) or None)
        for key in ("Return", "KP_Enter", "space"):
            check_presses(program, XKeyboard(program.xserver), key)


def case_outline(session: AtspiSession, binaries: Binaries) -> None:
    """The focus outline: not at start, nor when the window takes the keyboard;
    after Tab around the button; gone after a click, back after a key or when a
    screen reader gives the button the focus."""
    with started(session, binaries) as (program, app):
        start = program.picture()
        check(not highlight_pixels(start), "an outline at start")
        focus_window(program)
        session.wait_for("the button focused",
                         lambda: "focused" in state_names(the_button(app)) or None)
        check(outline_gone(program) == start, "the picture changed when the window took the keys")

        tap(program, "Tab")
        check_outline_round_button(program, app)

        program.click(ON_CYLINDER)
        check(program.wait_for_commands(1) == [CLOSE], f"sent {program.commands()}")
        outline_gone(program)

        tap(program, "Return")
        check(program.wait_for_commands(2) == [CLOSE, OPEN], f"sent {program.commands()}")
        check_outline_round_button(program, app)
        # The cylinder flattens under its outline: the outline follows, none is left behind.
        tall = extents(the_button(app))[3]
        tap(program, "Return")
        check(program.wait_for_commands(3) == [CLOSE, OPEN, CLOSE], f"sent {program.commands()}")
        session.wait_for("the button flattened",
                         lambda: extents(the_button(app))[3] < tall or None)
        check_outline_round_button(program, app)

        # A screen reader that moves the focus to the button shows it too.
        program.click(BESIDE)
        outline_gone(program)
        check(do_action(the_button(app), action_index(the_button(app), "SetFocus")),
              "SetFocus was refused")
        outline_shown(program)
        check(program.commands() == [CLOSE, OPEN, CLOSE], f"sent {program.commands()}")


CASES = {
    "tree": case_tree,
    "description": case_description,
    "press": case_press,
    "keys": case_keys,
    "keys_apart": case_keys_apart,
    "outline": case_outline,
}
