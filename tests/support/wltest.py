"""What the tests under a real Wayland compositor share: a private headless
sway (wlroots) or weston, pictures of the output, the window tree, and a
pointer and a keyboard of the test's own through the compositor's virtual
pointer and keyboard protocols.

The compositors run on their headless backends with the pixman renderer: no
GPU, no seat, no input devices. sway refuses to run as root; run by root,
the tests start it as an unprivileged user (setpriv). The programs under
test and the test's own clients connect through the socket's full path.
"""

from __future__ import annotations

import json
import os
import re
import shutil
import subprocess
import tempfile
import time
from dataclasses import dataclass
from pathlib import Path
from typing import Iterator, Optional

from xtest import DEADLINE, CheckFailed, Picture, check, stop_child, wait_for

# The user sway runs as when the tests run as root.
UNPRIVILEGED = (65534, 65534)  # nobody, nogroup

OUTPUT_SIZE = (1024, 768)


def clean_environment(**extra: str) -> dict[str, str]:
    """A session with no display of any kind, nothing choosing a platform,
    scale or cursor theme; then `extra`."""
    env = dict(os.environ)
    for name in ("DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "QT_QPA_PLATFORM",
                 "XDG_SESSION_TYPE", "XDG_RUNTIME_DIR", "XAUTHORITY", "SWAYSOCK",
                 "QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS", "QT_ENABLE_HIGHDPI_SCALING",
                 "QT_WAYLAND_DECORATION", "QT_WAYLAND_DISABLE_WINDOWDECORATION",
                 "XCURSOR_THEME", "XCURSOR_SIZE", "XCURSOR_PATH"):
        env.pop(name, None)
    env.update(extra)
    return env


def private_runtime_dir(owner: Optional[tuple[int, int]] = None) -> Path:
    """A fresh XDG_RUNTIME_DIR: mode 0700, owned by `owner` if given."""
    path = Path(tempfile.mkdtemp(prefix="kelsor-runtime-"))
    path.chmod(0o700)
    if owner:
        os.chown(path, *owner)
    return path


# --- pictures -----------------------------------------------------------------


def picture_from_ppm(data: bytes) -> Picture:
    """A binary PPM (P6, 8 bits) as a Picture."""
    # One whitespace byte ends the header; the pixels may start with any byte.
    header = re.match(rb"P6\s+(\d+)\s+(\d+)\s+255\s", data)
    check(header is not None, "not an 8-bit binary PPM")
    width, height = int(header[1]), int(header[2])
    rgb = data[header.end():]
    check(len(rgb) == width * height * 3, "truncated PPM")
    pixels = bytearray(width * height * 4)
    pixels[0::4], pixels[1::4], pixels[2::4] = rgb[2::3], rgb[1::3], rgb[0::3]
    return Picture(width, height, bytes(pixels))


def picture_from_png(path: Path) -> Picture:
    """A PNG file (what weston's screenshooter writes) as a Picture, read
    through ImageMagick; alpha is dropped."""
    result = subprocess.run(["convert", str(path), "-alpha", "off", "-depth", "8", "ppm:-"],
                            capture_output=True, timeout=DEADLINE)
    check(result.returncode == 0,
          f"convert could not read {path}: {result.stderr.decode(errors='replace')}")
    return picture_from_ppm(result.stdout)


def crop(picture: Picture, x: int, y: int, width: int, height: int) -> Picture:
    rows = [picture.pixels[((y + row) * picture.width + x) * 4:
                           ((y + row) * picture.width + x + width) * 4]
            for row in range(height)]
    return Picture(width, height, b"".join(rows))


# --- compositors ----------------------------------------------------------------


class Compositor:
    """A compositor process with a runtime folder and socket of its own."""

    def __init__(self, owner: Optional[tuple[int, int]]):
        self.owner = owner
        self.runtime_dir = private_runtime_dir(owner)
        self.log = tempfile.TemporaryFile()
        self.process: Optional[subprocess.Popen] = None
        self.socket_name = "wayland-kelsor-test"

    @property
    def socket(self) -> str:
        """WAYLAND_DISPLAY for any client: the socket's full path."""
        return str(self.runtime_dir / self.socket_name)

    def client_env(self, **extra: str) -> dict[str, str]:
        """For the test's own clients of the compositor."""
        return clean_environment(XDG_RUNTIME_DIR=str(self.runtime_dir),
                                 WAYLAND_DISPLAY=self.socket, **extra)

    def _start(self, command: list[str], env: dict[str, str]) -> None:
        if self.owner and os.getuid() == 0:
            uid, gid = self.owner
            command = ["setpriv", f"--reuid={uid}", f"--regid={gid}", "--clear-groups",
                       *command]
        self.process = subprocess.Popen(command, env=env, stdin=subprocess.DEVNULL,
                                        stdout=self.log, stderr=self.log)
        try:
            wait_for("the compositor's socket", self._ready, status=self.log_text)
        except BaseException:
            # Not started, so not stopped by __exit__ either.
            self.__exit__(None, None, None)
            raise

    def _ready(self) -> bool:
        check(self.process.poll() is None,
              f"the compositor ended with {self.process.returncode}: {self.log_text()}")
        return Path(self.socket).exists()

    def log_text(self) -> str:
        self.log.seek(0)
        return self.log.read().decode(errors="replace")[-4000:]

    def __enter__(self):
        return self

    def __exit__(self, *exc) -> None:
        if self.process:
            stop_child(self.process)
        self.log.close()
        shutil.rmtree(self.runtime_dir, ignore_errors=True)


@dataclass(frozen=True)
class Toplevel:
    """A window as the compositor sees it."""

    app_id: Optional[str]
    title: Optional[str]
    shell: str
    pid: int
    content: tuple[int, int, int, int]  # x, y, width, height in the layout


class Sway(Compositor):
    """A headless sway; windows float, so that they keep the size they ask for."""

    def __init__(self, cursor_path: Optional[Path] = None):
        super().__init__(UNPRIVILEGED if os.getuid() == 0 else None)
        self.config = self.runtime_dir / "config"
        self.config.write_text(
            f"output HEADLESS-1 mode {OUTPUT_SIZE[0]}x{OUTPUT_SIZE[1]} position 0 0\n"
            "xwayland disable\n"
            'for_window [app_id=".*"] floating enable\n')
        self.config.chmod(0o644)
        self.ipc_socket = self.runtime_dir / "sway-ipc.sock"
        self.cursor_path = cursor_path

    def __enter__(self) -> "Sway":
        # sway names its Wayland socket itself (found in _ready); with
        # WAYLAND_DISPLAY set it would run nested in that compositor.
        env = clean_environment(XDG_RUNTIME_DIR=str(self.runtime_dir),
                                SWAYSOCK=str(self.ipc_socket),
                                WLR_BACKENDS="headless", WLR_RENDERER="pixman",
                                WLR_LIBINPUT_NO_DEVICES="1", HOME=str(self.runtime_dir))
        if self.cursor_path:
            env.update(XCURSOR_PATH=str(self.cursor_path), XCURSOR_THEME="default")
        self._start(["sway", "--config", str(self.config)], env)
        return self

    def _ready(self) -> bool:
        check(self.process.poll() is None,
              f"sway ended with {self.process.returncode}: {self.log_text()}")
        sockets = sorted(p.name for p in self.runtime_dir.glob("wayland-*")
                         if not p.name.endswith(".lock"))
        if not sockets or not self.ipc_socket.exists():
            return False
        self.socket_name = sockets[0]
        return self._swaymsg("-t", "get_outputs", check_result=False) is not None

    def _swaymsg(self, *args: str, check_result: bool = True) -> Optional[object]:
        result = subprocess.run(["swaymsg", "--raw", "--socket", str(self.ipc_socket), *args],
                                capture_output=True, text=True, timeout=DEADLINE,
                                env=self.client_env())
        if result.returncode != 0:
            if check_result:
                raise CheckFailed(f"swaymsg {' '.join(args)}: {result.stderr.strip()}")
            return None
        return json.loads(result.stdout)

    def toplevels(self) -> list[Toplevel]:
        def walk(node: dict) -> Iterator[dict]:
            for child in node.get("nodes", []) + node.get("floating_nodes", []):
                yield child
                yield from walk(child)

        found = []
        for node in walk(self._swaymsg("-t", "get_tree")):
            if node.get("type") not in ("con", "floating_con") or not node.get("pid"):
                continue
            rect, inner = node["rect"], node["window_rect"]
            found.append(Toplevel(node.get("app_id"), node.get("name"), node.get("shell", ""),
                                  node["pid"],
                                  (rect["x"] + inner["x"], rect["y"] + inner["y"],
                                   inner["width"], inner["height"])))
        return found

    def screenshot(self, region: Optional[tuple[int, int, int, int]] = None) -> Picture:
        """The output as shown, the pointer included (headless sway draws it into
        the output), or a region of it."""
        command = ["grim", "-t", "ppm"]
        if region:
            x, y, w, h = region
            command += ["-g", f"{x},{y} {w}x{h}"]
        result = subprocess.run([*command, "-"], capture_output=True, timeout=DEADLINE,
                                env=self.client_env())
        if result.returncode != 0:
            raise CheckFailed(f"grim failed: {result.stderr.decode(errors='replace')}")
        return picture_from_ppm(result.stdout)


class Weston(Compositor):
    """A weston with its desktop shell, which leaves the windows' decorations to
    the clients (as GNOME does). Headless; or, given a `parent`, in a window on
    that compositor, whose seat it then takes its input from."""

    def __init__(self, parent: Optional[Compositor] = None):
        super().__init__(None)
        self.parent = parent
        self.shots = Path(tempfile.mkdtemp(prefix="kelsor-shots-"))
        # A plain desktop: one colour, no panel, no clock.
        self.config = self.runtime_dir / "weston.ini"
        self.config.write_text("[shell]\nbackground-color=0xff204060\npanel-position=none\n"
                               "locking=false\n")

    def __enter__(self) -> "Weston":
        env = clean_environment(XDG_RUNTIME_DIR=str(self.runtime_dir),
                                HOME=str(self.runtime_dir))
        if self.parent:
            # A window on the parent's output, with weston's own frame around it.
            backend, size = "wayland-backend.so", (OUTPUT_SIZE[0] * 3 // 4, OUTPUT_SIZE[1] * 3 // 4)
            env["WAYLAND_DISPLAY"] = self.parent.socket
        else:
            backend, size = "headless-backend.so", OUTPUT_SIZE
        # --debug lets the screenshooter in; without pixman weston's headless
        # output draws nothing.
        self._start(["weston", f"--backend={backend}", "--use-pixman",
                     f"--width={size[0]}", f"--height={size[1]}",
                     f"--socket={self.socket_name}", "--idle-time=0", "--debug",
                     f"--config={self.config}"], env)
        return self

    def __exit__(self, *exc) -> None:
        super().__exit__(*exc)
        shutil.rmtree(self.shots, ignore_errors=True)

    def screenshot(self) -> Picture:
        for old in self.shots.iterdir():
            old.unlink()
        env = self.client_env()
        env["WAYLAND_DISPLAY"] = self.socket_name  # the screenshooter insists on a name
        result = subprocess.run(["weston-screenshooter"], cwd=self.shots, env=env,
                                capture_output=True, timeout=DEADLINE)
        shots = list(self.shots.glob("*.png"))
        if result.returncode != 0 or len(shots) != 1:
            raise CheckFailed(f"weston-screenshooter failed ({result.returncode}): "
                              f"{result.stderr.decode(errors='replace')}")
        return picture_from_png(shots[0])


# --- the test's own pointer and keyboard --------------------------------------------


class _InputDevice:
    """A device of the test's own on the compositor's seat: a tool that takes
    one command a line and answers "ok" once the compositor has handled it.
    The device stays on the seat as long as this lives."""

    def __init__(self, command: list[str], compositor: Compositor):
        self.name = Path(command[0]).name
        self.process = subprocess.Popen(command, env=compositor.client_env(),
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, text=True, bufsize=1)
        self._answer("ready")

    def _answer(self, expected: str) -> None:
        line = self.process.stdout.readline().strip()
        if line != expected:
            self.process.kill()
            raise CheckFailed(f"{self.name}: {line or self.process.stderr.read().strip()}")

    def _send(self, command: str) -> None:
        self.process.stdin.write(command + "\n")
        self._answer("ok")

    def close(self) -> None:
        # It ends at the end of its input.
        stop_child(self.process, ask=self.process.stdin.close)

    def __enter__(self):
        return self

    def __exit__(self, *exc) -> None:
        self.close()


class VirtualPointer(_InputDevice):
    """A pointer through the compositor's virtual pointer protocol
    (kelsor_virtual_pointer)."""

    BUTTONS = {1: "left", 2: "middle", 3: "right"}

    def __init__(self, tool: str, compositor: Sway):
        super().__init__([tool, *map(str, OUTPUT_SIZE)], compositor)

    def move(self, x: int, y: int) -> None:
        self._send(f"move {x} {y}")

    def press(self, button: int = 1) -> None:
        self._send(f"press {self.BUTTONS[button]}")

    def release(self, button: int = 1) -> None:
        self._send(f"release {self.BUTTONS[button]}")

    def click(self, button: int = 1, repeat: int = 1) -> None:
        for i in range(repeat):
            if i:
                time.sleep(0.06)
            self.press(button)
            self.release(button)

    def wheel(self, steps: int = -1) -> None:
        self._send(f"wheel {steps}")


class VirtualKeyboard(_InputDevice):
    """A keyboard through the compositor's virtual keyboard protocol
    (kelsor_virtual_keyboard); each key event carries the time it was sent.
    Keys are named as XKB names their symbols: Return, KP_Enter, space."""

    def __init__(self, tool: str, compositor: Sway):
        super().__init__([tool], compositor)

    def down(self, key: str) -> None:
        self._send(f"down {key}")

    def up(self, key: str) -> None:
        self._send(f"up {key}")
