"""The panel with the real screen reader: what Orca says as a blind user works
the button with the keyboard, read from Orca's debug output. The program is
started as on a desktop, with no switch forcing accessibility on: it follows
the session's accessibility bus. Door commands are those of the test build
(tests/support/RecordingDoor.cpp)."""

from __future__ import annotations

from contextlib import contextmanager
from typing import Iterator

from accessibility_cases import DESCRIPTIONS, focus_window, in_locale, tap
from key_cases import XKeyboard, check_presses
from atspi_session import AtspiSession
from program import BESIDE, CLOSE, OPEN, Binaries, Program
from screen_reader import Orca, check_no_traceback
from xtest import check

# Orca's desktop layout: keypad Enter is "where am I". Orca echoes the key.
WHERE_AM_I = "KP_Enter"
KEYPAD_ENTER_ECHO = "return"
KEY_NAMES = ("return", "space", "enter")
# What Qt's bridge writes when the screen reader did not answer about a key in time.
BRIDGE_GAVE_UP = "QSpiApplication::keyEventError"


def words(utterance: str) -> list[str]:
    return utterance.replace(".", " ").replace(",", " ").split()


@contextmanager
def shown(session: AtspiSession, binaries: Binaries) -> Iterator[Program]:
    """The test build, shown, in an English locale."""
    with Program(session.xserver, binaries.recording, env=in_locale("en_US.UTF-8")) as program:
        program.wait_for_window()
        program.wait_for_first_frame()
        yield program
        program.check_ends_with_0()


def focused_button(orca: Orca, program: Program) -> str:
    """Gives the window the keyboard; what Orca says of the button then."""
    since = orca.mark()
    focus_window(program)
    said = orca.wait_to_say("Orca to speak of the button", lambda u: "button" in u, since)
    orca.wait_until_quiet()
    return next(u for u in said if "button" in u)


def check_focus_speech(utterance: str) -> None:
    spoken = words(utterance)
    check("CLOSE" in spoken and "push" in spoken and "button" in spoken,
          f"the button's focus was spoken as {utterance!r}, not 'CLOSE' and 'push button'")
    keys = [w for w in spoken if w.lower() in KEY_NAMES]
    check(not keys, f"the button's focus names keys {keys}: {utterance!r}")


def case_orca_focus(session: AtspiSession, binaries: Binaries) -> None:
    """The focus on the button is spoken as its caption and role, in one
    utterance, with no key names; then its description, in English."""
    english = dict(DESCRIPTIONS)["en_US.UTF-8"]
    with Orca(session.xserver.display) as orca, shown(session, binaries) as program:
        since = orca.mark()
        check_focus_speech(focused_button(orca, program))
        said = orca.said_since(since)
        check(any(english in u for u in said), f"no English description in {said}")
        check_no_traceback(orca)


def case_orca_press(session: AtspiSession, binaries: Binaries) -> None:
    """Space, then Return: each sends one door command, and Orca then speaks the
    new caption."""
    with Orca(session.xserver.display) as orca, shown(session, binaries) as program:
        focused_button(orca, program)
        table = [("space", [CLOSE], "OPEN"), ("Return", [CLOSE, OPEN], "CLOSE")]
        for key, commands, caption in table:
            since = orca.mark()
            tap(program, key)
            sent = program.wait_for_commands(len(commands))
            check(sent == commands, f"after {key}: sent {sent}, expected {commands}")
            orca.wait_to_say(f"Orca to speak {caption!r} after {key}",
                             lambda u: caption in words(u), since)
        check(program.commands() == [CLOSE, OPEN], f"sent {program.commands()}")
        check_no_traceback(orca)


def case_orca_keys_apart(session: AtspiSession, binaries: Binaries) -> None:
    """With Orca listening, Return and Space pressed five times while the
    program is stopped, then held: each press counts, a held key once."""
    with Orca(session.xserver.display) as orca, shown(session, binaries) as program:
        program.connection.set_auto_repeat(True)
        program.move(BESIDE)  # for the wheel mark that counts what was sent (no click)
        focused_button(orca, program)
        for key in ("Return", "space"):
            check_presses(program, XKeyboard(program.xserver), key)
        check_no_traceback(orca)


def caption_after(commands: int) -> str:
    """The caption once that many door commands went out."""
    return "CLOSE" if commands % 2 == 0 else "OPEN"


def case_orca_where_am_i(session: AtspiSession, binaries: Binaries) -> None:
    """Orca's "where am I" speaks the current caption and role, and no key names;
    after a press, the new caption."""
    with Orca(session.xserver.display) as orca, shown(session, binaries) as program:
        focused_button(orca, program)
        for press in (False, True):
            if press:
                since, count = orca.mark(), len(program.commands())
                tap(program, "space")
                sent = program.wait_for_commands(count + 1)
                orca.wait_to_say("Orca to speak the new caption",
                                 lambda u: caption_after(len(sent)) in words(u), since)
                orca.wait_until_quiet()
            before = len(program.commands())
            since = orca.mark()
            tap(program, WHERE_AM_I)
            orca.wait_to_say("Orca to say where the focus is",
                             lambda u: "button" in words(u), since)
            orca.wait_until_quiet()
            # Orca takes the key as its own. Qt's bridge waits only 100 ms for
            # Orca's answer, then gives the program the keys it held back, and
            # says so on stderr: on a busy machine the key may click too. The
            # caption may then change meanwhile, and either is the current one.
            after = len(program.commands())
            check(after == before or BRIDGE_GAVE_UP in program.stderr_text(),
                  f"keypad Enter sent {after - before} door command(s), though Orca "
                  "answered in time")
            captions = {caption_after(count) for count in range(before, after + 1)}
            # All that was said but the echo of the key itself.
            said = [u for u in orca.said_since(since) if u.strip() != KEYPAD_ENTER_ECHO]
            utterance = next(u for u in said if "button" in words(u))
            check(any(caption in words(utterance) for caption in captions),
                  f"'where am I' said {utterance!r}, not the caption {captions}")
            keys = [w for u in said for w in words(u) if w.lower() in KEY_NAMES]
            check(not keys, f"'where am I' names keys {keys}: {said}")
        check_no_traceback(orca)


def case_orca_later(session: AtspiSession, binaries: Binaries) -> None:
    """A program started before the screen reader can be read once it starts."""
    with shown(session, binaries) as program:
        with Orca(session.xserver.display) as orca:
            check_focus_speech(focused_button(orca, program))
            since = orca.mark()
            tap(program, "space")
            check(program.wait_for_commands(1) == [CLOSE], f"sent {program.commands()}")
            orca.wait_to_say("Orca to speak 'OPEN'", lambda u: "OPEN" in words(u), since)
            check_no_traceback(orca)


CASES = {
    "orca_focus": case_orca_focus,
    "orca_press": case_orca_press,
    "orca_keys_apart": case_orca_keys_apart,
    "orca_where_am_i": case_orca_where_am_i,
    "orca_later": case_orca_later,
}
