"""The program's life: failures shown in the error box, ending signals, the
command line it ignores, and starting without a display."""

from __future__ import annotations

import os
import re
import signal
import socket
import subprocess
import tempfile
import threading
from dataclasses import dataclass
from typing import Optional

from program import (BACKGROUND, ELSEWHERE_ON_CYLINDER, ON_CYLINDER, TITLE, Binaries, Program,
                     alternating_commands)
from xtest import DEADLINE, CheckFailed, Timeout, Xvfb, check, wait_for

@dataclass(frozen=True)
class Failure:
    kind: str  # as KELSOR_DOOR_FAILURE / KELSOR_STARTUP_FAILURE take it
    box: Optional[str]  # the box's text; None for no box


MESSAGE = "The tray is stuck – ドアが開きません"


def box_line(text: str) -> str:
    return f"Critical\tkelsor\t{text}"


def case_handler_failures(xserver: Xvfb, binaries: Binaries) -> None:
    """A failure raised while handling a click is shown, and the program goes on."""
    table = [
        Failure(f"exception:{MESSAGE}", MESSAGE),
        Failure("std:tray stuck", "tray stuck"),
        Failure("other", ""),
        Failure("abort", None),
    ]
    for failure in table:
        with Program(xserver, binaries.recording,
                     env={"KELSOR_DOOR_FAILURE": failure.kind}) as program:
            program.wait_for_window()
            program.wait_for_first_frame()
            expected_boxes = [] if failure.box is None else [box_line(failure.box)]
            for clicks, point in ((1, ON_CYLINDER), (2, ELSEWHERE_ON_CYLINDER)):
                program.click(point)
                # A box still up would swallow the next click: wait until it is closed.
                check(program.wait_for_commands(clicks) == alternating_commands(clicks),
                      f"{failure.kind}: commands {program.commands()}")
                if expected_boxes:
                    program.wait_for_boxes(clicks)
            check(program.boxes() == expected_boxes * 2,
                  f"{failure.kind}: boxes {program.boxes()}, expected {expected_boxes * 2}")
            program.check_ends_with_0(str(failure.kind))


def case_startup_failures(xserver: Xvfb, binaries: Binaries) -> None:
    """A failure while the program starts is shown, and the program ends with 0."""
    table = [
        Failure(f"exception:{MESSAGE}", MESSAGE),
        Failure("other", ""),
        # At start-up anything but an Exception is shown without a message.
        Failure("std:tray stuck", ""),
    ]
    for failure in table:
        with Program(xserver, binaries.failing_start,
                     env={"KELSOR_STARTUP_FAILURE": failure.kind}) as program:
            code = program.wait_for_exit()
            check(code == 0, f"{failure.kind}: exit code {code}: {program.stderr_text()}")
            check(program.boxes() == [box_line(failure.box)],
                  f"{failure.kind}: boxes {program.boxes()}, expected {[box_line(failure.box)]}")


def case_signals(xserver: Xvfb, binaries: Binaries) -> None:
    """An ending signal closes the window the usual way: exit code 0."""
    for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        with Program(xserver, binaries.kelsor) as program:
            program.wait_for_window()
            code = program.end(sig)
            check(code == 0, f"{sig.name}: exit code {code}")
            check(not program.visible_windows(), f"{sig.name}: a window is left")
    # Also while the start-up error box waits for the user.
    with Program(xserver, binaries.failing_start,
                 env={"KELSOR_STARTUP_FAILURE": "exception:no door",
                      "KELSOR_BOX_LOG": ""}) as program:
        program.wait_for_window(title="kelsor")
        code = program.end(signal.SIGTERM)
        check(code == 0, f"SIGTERM with the error box up: exit code {code}")


def case_arguments(xserver: Xvfb, binaries: Binaries) -> None:
    """Whatever is on the command line, the same window comes up on the same server."""
    with Program(xserver, binaries.kelsor) as program:
        program.wait_for_window()
        baseline_geometry = program.geometry
        baseline = program.wait_for_first_frame()
        program.check_ends_with_0()
    for args in (["-platform", "offscreen"], ["--foo"], ["-style", "fusion"], ["-reverse"],
                 ["-qwindowtitle", "other"], ["-qwindowgeometry", "100x100+50+50"]):
        with Program(xserver, binaries.kelsor, *args) as program:
            try:
                program.wait_for_window()
            except Timeout:
                raise CheckFailed(f"{args}: no window titled {TITLE!r} on {xserver.display}")
            check(program.geometry == baseline_geometry,
                  f"{args}: geometry {program.geometry}, expected {baseline_geometry}")
            try:
                program.wait_for_picture("the usual picture", lambda p: p == baseline)
            except Timeout:
                raise CheckFailed(f"{args}: the window looks different")
            program.check_ends_with_0(str(args))


# Mesa's drivers (classic and gallium), its GL and EGL vendor libraries, its
# dispatch table and LLVM, as they show in a process's memory map.
MESA_OR_LLVM = re.compile(r"_dri\.so|libgallium|libGLX_mesa|libEGL_mesa|libglapi|libLLVM")


def mapped_mesa(pid: int) -> list[str]:
    with open(f"/proc/{pid}/maps") as maps:
        paths = {line.split(None, 5)[5].strip() for line in maps if len(line.split(None, 5)) == 6}
    return sorted(path for path in paths if MESA_OR_LLVM.search(path))


def case_no_opengl(xserver: Xvfb, binaries: Binaries) -> None:
    """The window is drawn without OpenGL: once it has been shown, pointed at,
    clicked and resized, no Mesa driver and no LLVM is in the program's memory."""
    for binary in (binaries.kelsor, binaries.recording):
        name = os.path.basename(binary)
        with Program(xserver, binary) as program:
            program.wait_for_window()
            opened = program.wait_for_first_frame()
            program.move(ON_CYLINDER)
            if binary == binaries.recording:
                program.click(ON_CYLINDER)
                check(program.wait_for_commands(1) == alternating_commands(1),
                      f"{name}: commands {program.commands()}")
                program.wait_for_picture("the closed cylinder", lambda p: p != opened)
            xserver.xdotool("windowsize", program.window, 500, 400)

            def resized() -> Optional[bool]:
                picture = program.connection.picture(program.window)
                return picture and (picture.width, picture.height) == (500, 400) and \
                    picture.rgb(250, 200) != BACKGROUND or None

            wait_for("the scene at the window's new size", resized)
            check(program.process.poll() is None, f"{name}: ended early")
            mesa = mapped_mesa(program.process.pid)
            check(not mesa, f"{name} has Mesa or LLVM mapped: {mesa}")
            program.check_ends_with_0(str(name))


def case_no_display(xserver: Xvfb, binaries: Binaries) -> None:
    """Without a usable display: one line on stderr, exit code 0, no core."""
    refusing = socket.socket()  # bound but not listening: connections are refused
    refusing.bind(("127.0.0.1", 0))
    hanging_up = socket.socket()  # takes each connection and closes it at once
    hanging_up.bind(("127.0.0.1", 0))
    hanging_up.listen()

    def hang_up() -> None:
        while True:
            try:
                peer, _ = hanging_up.accept()
            except OSError:
                return
            peer.close()

    threading.Thread(target=hang_up, daemon=True).start()

    def tcp_display(sock: socket.socket) -> str:
        return f"127.0.0.1:{sock.getsockname()[1] - 6000}"

    table = [
        ("DISPLAY unset", None),
        ("no server listening", tcp_display(refusing)),
        ("the server hangs up", tcp_display(hanging_up)),
    ]
    try:
        for name, display in table:
            env = xserver.env()
            env.pop("DISPLAY")
            if display:
                env["DISPLAY"] = display
            with tempfile.TemporaryDirectory() as workdir:
                result = subprocess.run([binaries.kelsor], cwd=workdir, env=env,
                                        stdin=subprocess.DEVNULL, capture_output=True,
                                        timeout=DEADLINE)
                cores = [f for f in os.listdir(workdir) if f.startswith("core")]
            lines = result.stderr.decode(errors="replace").splitlines()
            check(result.returncode == 0, f"{name}: exit code {result.returncode}: {lines}")
            check(len(lines) == 1, f"{name}: stderr is not one line: {lines}")
            check(not cores, f"{name}: core files {cores}")
    finally:
        refusing.close()
        hanging_up.close()
