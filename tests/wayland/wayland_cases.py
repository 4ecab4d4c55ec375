"""The panel on Wayland: the window as the compositor sees it, its picture
against the one on X, clicks, keys and the pointer's shape through the
compositor's seat, the title bar where the compositor draws none, and
starting without a compositor."""

from __future__ import annotations

import os
import shutil
import struct
import subprocess
import tempfile
import time
from pathlib import Path
from typing import Optional

import program as on_x
import xtest
from key_cases import check_presses
from pointer_cases import CURSOR_PLACES, GESTURES, Gesture, check_gesture
from program import (BACKGROUND, BESIDE, CAPTION_TEXT, CENTRE, CLOSE, ELSEWHERE_ON_CYLINDER,
                     ON_CYLINDER, OPEN, SIZE, TITLE, alternating_commands)
from wltest import (Compositor, Sway, Toplevel, VirtualKeyboard, VirtualPointer, Weston,
                    clean_environment, crop, private_runtime_dir)
from xtest import WHEEL_MARK, CheckFailed, Picture, Timeout, Xvfb, check, read_lines, wait_for

APP_ID = "io.github.kelsor.kelsor"


class Panel(xtest.Program):
    """One run of the program (or a test build) on a Wayland compositor, in a
    session of its own, with its logs in its own folder."""

    def __init__(self, compositor: Compositor, binary: str,
                 pointer: Optional[VirtualPointer] = None, env: Optional[dict[str, str]] = None):
        self.compositor = compositor
        self.pointer = pointer
        folder = Path(tempfile.mkdtemp(prefix="kelsor-wayland-"))
        self.runtime_dir = private_runtime_dir()
        self.door_log = folder / "door.log"
        extra = {"XDG_RUNTIME_DIR": str(self.runtime_dir), "WAYLAND_DISPLAY": compositor.socket,
                 "XDG_SESSION_TYPE": "wayland", "KELSOR_DOOR_LOG": str(self.door_log),
                 "KELSOR_BOX_LOG": str(folder / "boxes.log")}
        extra.update(env or {})
        super().__init__([binary], None, env=extra, folder=folder)
        self.toplevel: Optional[Toplevel] = None

    def stop(self) -> None:
        super().stop()
        shutil.rmtree(self.runtime_dir, ignore_errors=True)

    # --- the window ---

    def _current_toplevel(self) -> Optional[Toplevel]:
        check(self.process.poll() is None,
              f"the program ended ({self.process.returncode}) before showing its window: "
              f"{self.stderr_text()}")
        for toplevel in self.compositor.toplevels():
            if toplevel.pid == self.process.pid and toplevel.title and toplevel.content[2]:
                return toplevel
        return None

    def wait_for_window(self) -> Toplevel:
        """The window once the compositor has placed it: sway moves a new window
        when it makes it float and gives it a title bar."""
        def placed() -> Optional[Toplevel]:
            first = self._current_toplevel()
            time.sleep(0.1)
            return first if first and first == self._current_toplevel() else None

        self.toplevel = wait_for("the program's window", placed, status=self.stderr_text)
        return self.toplevel

    def picture(self) -> Picture:
        # Where the window is now: what a picture shows is read again too.
        self.toplevel = self._current_toplevel() or self.toplevel
        return self.compositor.screenshot(self.toplevel.content)

    def wait_for_first_frame(self) -> Picture:
        def drawn() -> Optional[Picture]:
            picture = self.picture()
            return picture if (picture.rgb(0, 0) == BACKGROUND
                               and picture.rgb(*CENTRE) != BACKGROUND) else None

        def still() -> Optional[Picture]:
            picture = self.picture()
            return picture if picture == self.picture() else None

        wait_for("the first frame", drawn)
        return wait_for("a still frame", still)

    # --- the pointer, in the window's logical pixels ---

    def at(self, point: tuple[int, int]) -> tuple[int, int]:
        return self.toplevel.content[0] + point[0], self.toplevel.content[1] + point[1]

    def move(self, point: tuple[int, int]) -> None:
        self.pointer.move(*self.at(point))

    def click(self, point: tuple[int, int], button: int = 1, repeat: int = 1) -> None:
        self.move(point)
        self.pointer.click(button, repeat)

    def drag(self, start: tuple[int, int], end: tuple[int, int],
             via: Optional[tuple[int, int]] = None) -> None:
        self.move(start)
        self.pointer.press()
        if via:
            self.move(via)
        self.move(end)
        self.pointer.release()

    # --- what it did ---

    def commands(self) -> list[str]:
        return [entry[0] for entry in xtest.door_log(self.door_log)]

    def wait_for_commands(self, count: int) -> list[str]:
        wait_for(f"{count} door command(s), have {self.commands()}",
                 lambda: len(self.commands()) >= count)
        return self.commands()

    def commands_so_far(self) -> list[str]:
        """The commands of every pointer event sent until now, once all are handled:
        the test build marks its log on each turn of the wheel (WheelMarker.cpp)."""
        marks = read_lines(self.door_log).count(WHEEL_MARK)
        self.pointer.wheel()
        wait_for("the wheel mark", lambda: read_lines(self.door_log).count(WHEEL_MARK) > marks)
        lines = read_lines(self.door_log)
        before = [i for i, line in enumerate(lines) if line == WHEEL_MARK][marks]
        return [line.split("\t")[0] for line in lines[:before] if line != WHEEL_MARK]


def picture_on_x(tools) -> Picture:
    """The program's first frame on Xvfb, as the window tests see it."""
    with Xvfb(tools.displays) as xserver, on_x.Program(xserver, tools.kelsor) as program:
        program.wait_for_window()
        return program.wait_for_first_frame()


def differing_pixels(a: Picture, b: Picture) -> int:
    check((a.width, a.height) == (b.width, b.height),
          f"sizes differ: {a.width}x{a.height} and {b.width}x{b.height}")
    return sum(a.pixels[i:i + 3] != b.pixels[i:i + 3] for i in range(0, len(a.pixels), 4))


# --- the cases -----------------------------------------------------------------------


def case_window(tools) -> None:
    """A native Wayland window: its id and title, its size, and the very picture it
    shows on X."""
    expected = picture_on_x(tools)
    with Sway() as sway, Panel(sway, tools.kelsor) as panel:
        toplevel = panel.wait_for_window()
        check(toplevel.shell == "xdg_shell", f"not a native Wayland window: {toplevel.shell}")
        check(toplevel.app_id == APP_ID, f"app_id {toplevel.app_id!r}, expected {APP_ID!r}")
        check(toplevel.title == TITLE, f"title {toplevel.title!r}, expected {TITLE!r}")
        check(toplevel.content[2:] == SIZE, f"content {toplevel.content[2:]}, expected {SIZE}")
        picture = panel.wait_for_first_frame()
        differ = differing_pixels(picture, expected)
        check(differ == 0, f"{differ} of {SIZE[0] * SIZE[1]} pixels differ from the picture on X")
        panel.check_ends_with_0()


def run_gesture(sway: Sway, pointer: VirtualPointer, binary: str, gesture: Gesture) -> None:
    with Panel(sway, binary, pointer) as panel:
        check_gesture(panel, gesture)


def case_pointer(tools) -> None:
    """Real clicks from the compositor's seat: each on the cylinder sends the next
    command with the panel already showing the new state; others send none."""
    with Sway() as sway, VirtualPointer(tools.pointer, sway) as pointer:
        with Panel(sway, tools.recording, pointer) as panel:
            panel.wait_for_window()
            panel.wait_for_first_frame()
            for point in (ON_CYLINDER, ELSEWHERE_ON_CYLINDER, CAPTION_TEXT):
                panel.click(point)
            panel.wait_for_commands(3)
            check(panel.commands_so_far() == alternating_commands(3),
                  f"three clicks sent {panel.commands()}")
            logged = xtest.door_log(panel.door_log)
            expected = [(CLOSE, "2", "OPEN"), (OPEN, "6", "CLOSE"), (CLOSE, "2", "OPEN")]
            check(logged == expected, f"door log {logged}, expected {expected}")
            panel.check_ends_with_0()
        for gesture in GESTURES:
            run_gesture(sway, pointer, tools.recording, gesture)


def case_keys_apart(tools) -> None:
    """Real keys from the compositor's seat: Return, keypad Enter and Space, each
    pressed five times while the program is stopped, then held with the
    compositor's repeat."""
    with Sway() as sway, VirtualPointer(tools.pointer, sway) as pointer, \
            VirtualKeyboard(tools.keyboard, sway) as keyboard, \
            Panel(sway, tools.recording, pointer) as panel:
        panel.wait_for_window()
        panel.wait_for_first_frame()
        panel.move(BESIDE)  # for the wheel mark that counts what was sent (no click)
        for key in ("Return", "KP_Enter", "space"):
            check_presses(panel, keyboard, key)
        panel.check_ends_with_0()


# --- the pointer's shape ---

ARROW_RGB = 0xFF0000
HAND_RGB = 0x0000FF
CURSOR_SIZE = 24  # what Qt asks the theme for
SQUARE = 12  # drawn from the hotspot to the right and down


def xcursor_file(rgb: int) -> bytes:
    """A cursor in the Xcursor format: one opaque square of `rgb`, hotspot at its
    top-left corner."""
    image_type, header, toc = 0xFFFD0002, 16, 1
    chunk = struct.pack("<9I", 36, image_type, CURSOR_SIZE, 1, SQUARE, SQUARE, 0, 0, 0)
    pixels = struct.pack("<I", 0xFF000000 | rgb) * (SQUARE * SQUARE)
    position = header + 12 * toc
    return (struct.pack("<4sIII", b"Xcur", header, 0x10000, toc)
            + struct.pack("<III", image_type, CURSOR_SIZE, position) + chunk + pixels)


def write_cursor_theme(root: Path) -> None:
    """A theme named "default" whose arrow is a red square and whose hand is a blue
    one, under the names Qt and sway look for."""
    cursors = root / "default" / "cursors"
    cursors.mkdir(parents=True)
    for names, rgb in ((("left_ptr", "default", "top_left_arrow", "left_arrow"), ARROW_RGB),
                       (("pointing_hand", "pointer", "hand1", "hand2"), HAND_RGB)):
        for name in names:
            (cursors / name).write_bytes(xcursor_file(rgb))
    for path in [root, *root.rglob("*")]:
        path.chmod(0o755 if path.is_dir() else 0o644)


def cursor_shown(sway: Sway, at: tuple[int, int]) -> Optional[int]:
    """The colour of the square drawn at the pointer's place, if it is all one."""
    square = sway.screenshot((at[0] + 2, at[1] + 2, SQUARE - 4, SQUARE - 4))
    colours = {square.rgb(x, y) for x in range(square.width) for y in range(square.height)}
    return colours.pop() if len(colours) == 1 else None


def case_cursor(tools) -> None:
    """The pointer's image as the compositor draws it: a hand over the cylinder,
    an arrow elsewhere."""
    themes = Path(tempfile.mkdtemp(prefix="kelsor-cursors-"))
    themes.chmod(0o755)
    try:
        write_cursor_theme(themes)
        theme = {"XCURSOR_PATH": str(themes), "XCURSOR_THEME": "default"}
        with Sway(cursor_path=themes) as sway, VirtualPointer(tools.pointer, sway) as pointer, \
                Panel(sway, tools.recording, pointer, env=theme) as panel:
            panel.wait_for_window()
            panel.wait_for_first_frame()
            for where, point, hand in CURSOR_PLACES:
                panel.move(point)
                expected, name = (HAND_RGB, "hand") if hand else (ARROW_RGB, "arrow")
                try:
                    wait_for(f"the {name} {where}",
                             lambda: cursor_shown(sway, panel.at(point)) == expected)
                except Timeout as timeout:
                    shown = cursor_shown(sway, panel.at(point))
                    other = {HAND_RGB: "the hand", ARROW_RGB: "the arrow"}.get(shown, "no cursor")
                    raise CheckFailed(f"{timeout}; shows {other}")
            check(panel.commands_so_far() == [], "moving the pointer sent commands")
            panel.check_ends_with_0()
    finally:
        shutil.rmtree(themes, ignore_errors=True)


# --- the title bar where the compositor draws none ---

TITLE_BAR_ROWS = 40  # at least what the window's own title bar takes
FRAME_COLUMNS = 12  # at least its side borders


def content_origin(screen: Picture) -> Optional[tuple[int, int]]:
    """Where the panel's content starts on the screen: its first row begins with
    the scene's background, a colour the desktop does not show."""
    first = screen.pixels.find(struct.pack("<I", BACKGROUND))
    while first >= 0 and first % 4:
        first = screen.pixels.find(struct.pack("<I", BACKGROUND), first + 1)
    if first < 0:
        return None
    return (first // 4) % screen.width, (first // 4) // screen.width


def still_window(compositor: Compositor, program: Panel) -> Picture:
    """The compositor's output once the program's window is on it and still
    from one screenshot to the next."""
    def still() -> Optional[Picture]:
        check(program.process.poll() is None,
              f"{program.process.args[0]} ended ({program.process.returncode}): "
              f"{program.stderr_text()}")
        first = compositor.screenshot()
        return first if content_origin(first) and first == compositor.screenshot() else None

    return wait_for("a still window", still)


def window_on_weston(weston: Weston, binary: str) -> tuple[Picture, Picture]:
    """Runs a program on weston until its window is still; its content as shown,
    and the frame around it: the strip above it and beside it."""
    with Panel(weston, binary) as program:
        screen = still_window(weston, program)
        x, y = content_origin(screen)
        check(x >= FRAME_COLUMNS and y >= TITLE_BAR_ROWS
              and x + SIZE[0] + FRAME_COLUMNS <= screen.width
              and y + SIZE[1] <= screen.height, f"the window is not all on screen at {(x, y)}")
        content = crop(screen, x, y, *SIZE)
        frame = crop(screen, x - FRAME_COLUMNS, y - TITLE_BAR_ROWS,
                     SIZE[0] + 2 * FRAME_COLUMNS, TITLE_BAR_ROWS)
        program.check_ends_with_0(binary)
        return content, frame


def case_decorations(tools) -> None:
    """Under a compositor that leaves decorations to the window, the window has the
    title bar of a plain Qt window with the same title, and its whole content."""
    expected_content = picture_on_x(tools)
    with Weston() as weston:
        _, plain_frame = window_on_weston(weston, tools.plain_window)
        desktop = plain_frame.rgb(0, 0)
        title_rows = sum(plain_frame.rgb(plain_frame.width // 2, y) != desktop
                         for y in range(plain_frame.height))
        check(title_rows >= 20, f"the plain window has no title bar ({title_rows} rows)")
        content, frame = window_on_weston(weston, tools.kelsor)
        bar_rows = sum(frame.rgb(frame.width // 2, y) != desktop for y in range(frame.height))
        check(frame == plain_frame,
              f"the title bar differs from a plain window's ({bar_rows} rows of it shown, "
              f"expected {title_rows})")
        differ = differing_pixels(content, expected_content)
        check(differ == 0, f"{differ} of {SIZE[0] * SIZE[1]} pixels of the content differ "
                           "from the picture on X")


def close_button(above: Picture) -> tuple[int, int]:
    """The middle of the rightmost sign on the title bar (Qt's windows put the
    close button last), in a picture of what lies above the content."""
    background = above.rgb(10, above.height - 3)  # the bar, just above the content
    top = above.height - 1
    while top > 0 and above.rgb(10, top - 1) == background:
        top -= 1
    check(above.height - top >= 10, f"no title bar: {above.height - top} rows")
    ink = [(x, y) for y in range(top, above.height) for x in range(above.width)
           if above.rgb(x, y) != background]
    check(bool(ink), "nothing is drawn on the title bar")
    right = max(x for x, _ in ink)
    sign = [(x, y) for x, y in ink if x > right - 16]
    return (sum(x for x, _ in sign) // len(sign), sum(y for _, y in sign) // len(sign))


def case_close_button(tools) -> None:
    """Where the window draws its own title bar, its close button closes it: weston
    in a window on sway, a click of sway's seat on the button."""
    with Sway() as sway, VirtualPointer(tools.pointer, sway) as pointer, \
            Weston(parent=sway) as weston, Panel(weston, tools.kelsor) as program:
        screen = still_window(sway, program)
        x, y = content_origin(screen)
        check(x >= FRAME_COLUMNS and y >= TITLE_BAR_ROWS, f"no room for a title bar at {(x, y)}")
        button = close_button(crop(screen, x, y - TITLE_BAR_ROWS, SIZE[0], TITLE_BAR_ROWS))
        # Over the window first, as a hand on a mouse would come.
        pointer.move(x + SIZE[0] // 2, y + SIZE[1] // 2)
        pointer.move(x + button[0], y - TITLE_BAR_ROWS + button[1])
        pointer.click()
        code = program.wait_for_exit()
        check(code == 0, f"exit code {code} after the close button: {program.stderr_text()}")


# --- without a compositor ---

def case_no_socket(tools) -> None:
    """Told to use Wayland where there is none: one line on stderr, exit code 0."""
    runtime_dir = private_runtime_dir()
    table = [
        ("no socket of that name", {"XDG_RUNTIME_DIR": str(runtime_dir),
                                    "WAYLAND_DISPLAY": "wayland-0"}),
        ("WAYLAND_DISPLAY unset", {"XDG_RUNTIME_DIR": str(runtime_dir)}),
        ("no such path", {"XDG_RUNTIME_DIR": str(runtime_dir),
                          "WAYLAND_DISPLAY": str(runtime_dir / "gone")}),
        ("XDG_RUNTIME_DIR unset", {"WAYLAND_DISPLAY": "wayland-0"}),
    ]
    try:
        for name, env in table:
            with tempfile.TemporaryDirectory() as workdir:
                result = subprocess.run([tools.kelsor], cwd=workdir,
                                        env=clean_environment(QT_QPA_PLATFORM="wayland", **env),
                                        stdin=subprocess.DEVNULL, capture_output=True,
                                        timeout=xtest.DEADLINE)
                cores = [f for f in os.listdir(workdir) if f.startswith("core")]
            lines = result.stderr.decode(errors="replace").splitlines()
            check(result.returncode == 0, f"{name}: exit code {result.returncode}: {lines}")
            check(len(lines) == 1 and lines[0].startswith("kelsor: "),
                  f"{name}: stderr is not one line of kelsor's: {lines}")
            check(not cores, f"{name}: core files {cores}")
    finally:
        shutil.rmtree(runtime_dir, ignore_errors=True)
