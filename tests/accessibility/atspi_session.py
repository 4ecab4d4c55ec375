"""A private desktop session for AT-SPI, as a screen reader on it would have:
an X server, the accessibility bus, and the client side of pyatspi with its
event listeners.

Runs inside a private session bus (dbus-run-session), with a private
XDG_CONFIG_HOME and GSETTINGS_BACKEND=memory, so that switching
accessibility on writes nothing into the user's real settings. The
accessibility bus comes from calling org.a11y.Bus.GetAddress, which starts the
bus launcher; at-spi2-registryd starts on first use. Everything started here
is stopped by its pid: the bus launcher, then the X server.
"""

from __future__ import annotations

import os
import re
import signal
import subprocess
import tempfile
from dataclasses import dataclass
from pathlib import Path
from typing import Any, Callable, Optional

from xtest import DEADLINE, CheckFailed, Xvfb, wait_for

A11Y_BUS = "org.a11y.Bus"
INSIDE = "KELSOR_PRIVATE_SESSION"


def in_private_session() -> bool:
    return bool(os.environ.get(INSIDE))


def run_in_private_session(script: str, args: list[str]) -> int:
    """Runs `script` again with Debian's python3, inside a session of its own;
    its exit code."""
    with tempfile.TemporaryDirectory(prefix="kelsor-a11y-") as home:
        env = dict(os.environ)
        # Nothing of the caller's desktop: no display for the bus launcher to
        # announce itself on, no other bus, no real settings.
        for name in ("DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS",
                     "AT_SPI_BUS_ADDRESS", "XDG_RUNTIME_DIR"):
            env.pop(name, None)
        env.update({INSIDE: "1", "XDG_CONFIG_HOME": str(Path(home) / "config"),
                    "XDG_CACHE_HOME": str(Path(home) / "cache"),
                    "XDG_DATA_HOME": str(Path(home) / "data"),
                    "GSETTINGS_BACKEND": "memory"})
        return subprocess.run(["dbus-run-session", "--", "/usr/bin/python3", "-B",
                               str(Path(script).resolve()), *args], env=env).returncode


def gdbus_call(*args: str) -> str:
    result = subprocess.run(["gdbus", "call", "--session", *args], capture_output=True, text=True,
                            timeout=DEADLINE)
    if result.returncode != 0:
        raise CheckFailed(f"gdbus call {' '.join(args)} failed: {result.stderr.strip()}")
    return result.stdout


def stop_process(pid: int) -> None:
    """Ends a process that is not our child (the bus daemon started it), and waits
    until it is gone."""
    try:
        os.kill(pid, signal.SIGTERM)
        wait_for(f"process {pid} to end", lambda: not os.path.exists(f"/proc/{pid}"), deadline=10)
    except ProcessLookupError:
        return
    except CheckFailed:
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass


@dataclass
class Event:
    type: str
    source: Any
    detail1: int
    any_data: Any


class AtspiSession:
    """The X server and the accessibility bus, and pyatspi listening on it."""

    LISTENED = ("object:property-change:accessible-name", "object:state-changed:focused",
                "focus:")

    def __init__(self, displays: range):
        self.xserver = Xvfb(displays)
        self.launcher_pid = 0
        self.events: list[Event] = []

    def __enter__(self) -> "AtspiSession":
        self.xserver.__enter__()
        try:
            self._start_bus()
            self._listen()
        except BaseException:
            self.__exit__()
            raise
        return self

    def _start_bus(self) -> None:
        address = gdbus_call("--dest", A11Y_BUS, "--object-path", "/org/a11y/bus",
                             "--method", "org.a11y.Bus.GetAddress")
        if "unix:" not in address:
            raise CheckFailed(f"no accessibility bus: {address.strip()}")
        owner = gdbus_call("--dest", "org.freedesktop.DBus", "--object-path",
                           "/org/freedesktop/DBus", "--method",
                           "org.freedesktop.DBus.GetConnectionUnixProcessID", A11Y_BUS)
        self.launcher_pid = int(re.search(r"uint32 (\d+)", owner).group(1))

    def _listen(self) -> None:
        # Imported only now: pyatspi connects to the accessibility bus as it loads.
        import pyatspi
        from gi.repository import GLib

        self.pyatspi = pyatspi
        self.context = GLib.MainContext.default()
        self._listener = self._record  # kept: pyatspi holds listeners weakly
        pyatspi.Registry.registerEventListener(self._listener, *self.LISTENED)
        self.pump()

    def _record(self, event) -> None:
        self.events.append(Event(event.type, event.source, event.detail1, event.any_data))

    def pump(self) -> None:
        """Delivers the events that have come in."""
        while self.context.pending():
            self.context.iteration(False)

    def wait_for(self, what: str, probe: Callable[[], Optional[Any]],
                 status: Optional[Callable[[], str]] = None) -> Any:
        def pumped() -> Optional[Any]:
            self.pump()
            return probe()
        return wait_for(what, pumped, status=status)

    def __exit__(self, *exc) -> None:
        if self.launcher_pid:
            stop_process(self.launcher_pid)
            self.launcher_pid = 0
        self.xserver.__exit__(*exc)

    # --- the accessible tree ---

    def application(self, name: str):
        """The application of that name, once it has joined the desktop."""
        def found():
            desktop = self.pyatspi.Registry.getDesktop(0)
            for index in range(desktop.childCount):
                app = desktop.getChildAtIndex(index)
                if app is not None and app.name == name:
                    return app
            return None
        return self.wait_for(f"the application {name!r} on the accessibility bus", found)


def descendants(node) -> list:
    """Every object below `node`, parents first."""
    found = []
    for index in range(node.childCount):
        child = node.getChildAtIndex(index)
        if child is not None:
            found.append(child)
            found += descendants(child)
    return found


def state_names(node) -> set[str]:
    node.clear_cache()
    return {state.value_nick for state in node.getState().getStates()}
