#!/usr/bin/env python3
"""Every way the program ends: its window closed, SIGTERM, SIGINT, SIGHUP (also
while the error box is open), and no display at all.

Each must end with exit code 0, never by a signal and never with a core file,
and leave nothing behind: no process, no file in its working, temporary or
runtime folder, no window.

Usage: ends.py KELSOR RECORDING_KELSOR [CHECK...]
"""

from __future__ import annotations

import ctypes
import os
import resource
import signal
import sys
from contextlib import contextmanager
from pathlib import Path
from typing import Iterator

import harness
from harness import check, wait_for

PR_SET_CHILD_SUBREAPER = 36


def allow_core_files() -> None:
    resource.setrlimit(resource.RLIMIT_CORE, (resource.RLIM_INFINITY, resource.RLIM_INFINITY))


@contextmanager
def own_folders() -> Iterator[tuple[Path, dict[str, str]]]:
    """An empty working folder, and the environment that puts the program's
    temporary and runtime folders in it too."""
    with harness.scratch_folder() as root:
        cwd, tmp, runtime = root / "cwd", root / "tmp", root / "runtime"
        for folder in (cwd, tmp, runtime):
            folder.mkdir(mode=0o700)
        yield cwd, {"TMPDIR": str(tmp), "XDG_RUNTIME_DIR": str(runtime)}


def check_nothing_left(app: harness.Program, cwd: Path, env: dict[str, str], display: str,
                       others: set[int]) -> None:
    code = app.wait_for_exit()
    check(code >= 0, f"the program was ended by signal {-code}")
    check(code == 0, f"the program ended with exit code {code}")
    for folder in (cwd, Path(env["TMPDIR"]), Path(env["XDG_RUNTIME_DIR"])):
        left = sorted(p.name for p in folder.iterdir())
        check(not left, f"left behind in {folder.name}: {left}")
    # Orphans of the program would have come to this process, the subreaper.
    left = [pid for pid in harness.descendants(os.getpid()) if pid not in others]
    check(not left, f"processes left behind: {left}")
    for title in (harness.MAIN_TITLE, harness.BOX_TITLE):
        check(not harness.windows(display, title), f"a window {title!r} is still shown")


def ending(command: list[str], end, env_extra: dict[str, str] | None = None,
           throw_first: bool = False) -> None:
    with own_folders() as (cwd, env), harness.x_server() as display:
        others = set(harness.descendants(os.getpid()))
        with harness.scratch_folder() as logs:
            env.update(env_extra or {})
            env["KELSOR_DOOR_LOG"] = str(logs / "commands.log")
            with harness.Program(command, display, env=env, cwd=cwd,
                                 preexec_fn=allow_core_files) as app:
                window = app.main_window(harness.MAIN_TITLE)
                x = harness.XConnection(display)
                harness.first_picture(x, window)
                if throw_first:
                    harness.xdotool(display, "mousemove", "--window", window, *harness.CENTRE,
                                    "click", 1)
                    wait_for("the error box", lambda: harness.windows(display, harness.BOX_TITLE))
                end(app, x, window)
                check_nothing_left(app, cwd, env, display, others)
                x.close()


def by_signal(number: int):
    return lambda app, x, window: app.process.send_signal(number)


def closing_window(app: harness.Program, x: harness.XConnection, window: int) -> None:
    x.ask_to_close(window)


def no_display(kelsor: str, display: str | None) -> None:
    with own_folders() as (cwd, env):
        with harness.Program([kelsor], display, env=env, cwd=cwd,
                             preexec_fn=allow_core_files) as app:
            code = app.wait_for_exit()
            lines = app.stderr_text().splitlines()
            check(len(lines) == 1 and lines[0].startswith("kelsor: "),
                  f"the program said {lines} on stderr, expected one line")
            check(code == 0, f"the program ended with {code}")
            left = sorted(p.name for p in cwd.iterdir())
            check(not left, f"left behind: {left}")


def main(kelsor: str, recording: str, names: list[str]) -> None:
    ctypes.CDLL(None).prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)
    checks = {"window_closed": lambda: ending([kelsor], closing_window)}
    for name in ("SIGTERM", "SIGINT", "SIGHUP"):
        number = getattr(signal, name)
        checks[name] = lambda number=number: ending([kelsor], by_signal(number))
        checks[f"{name}_with_box_open"] = lambda number=number: ending(
            [recording], by_signal(number), {"KELSOR_THROW": "send:1"}, throw_first=True)
    checks["no_display"] = lambda: no_display(kelsor, None)
    checks["display_unreachable"] = lambda: no_display(kelsor, harness.unused_display())
    harness.main_of(checks, names)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2], sys.argv[3:])
