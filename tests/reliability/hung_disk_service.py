#!/usr/bin/env python3
"""The end of a session whose disk service never answers.

The real program and the real door command layer, on a drive whose disc is
mounted: a filesystem image on a loop device, mounted in a private mount
namespace whose /dev is private-dev's. Its system bus is a D-Bus daemon of
the check's own, on which a disk service answers ResolveDevice and takes
each Unmount without ever answering. Four clicks (close, open, close, open)
leave the first open waiting for the unmount and two commands behind it;
then the session ends. The window must go at once and the process end with
exit code 0 within 30 s of the first ending signal, and at once (within 2 s)
of a second one.

Needs root (a mount namespace and a loop device); says why and exits with 77
(skipped) otherwise.

Usage: hung_disk_service.py KELSOR HUNG_DISK_SERVICE [CASE...]
"""

from __future__ import annotations

import signal
import subprocess
import sys
import threading
import time
from contextlib import contextmanager
from dataclasses import dataclass
from pathlib import Path
from typing import Iterator

import harness
from harness import check, wait_for
from needs import require, require_programs, require_root

HERE = Path(__file__).resolve().parent
PRIVATE_DEV = HERE / "private-dev"

# The bounds that the end keeps, from the first ending signal and from a second.
FIRST_BOUND = 30.0
SECOND_BOUND = 2.0
SECOND_AFTER = 2.0

BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <listen>unix:path={socket}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
"""


def require_what_it_needs() -> None:
    require_root("for a mount namespace and a loop device")
    require(Path("/dev/loop-control").exists(), "no loop devices (/dev/loop-control)")
    require_programs("dbus-daemon", "mkfs.ext2", "unshare", "mount", "findmnt")


class Service:
    """The hung disk service on its own bus; the calls it has had so far."""

    def __init__(self, program: str, folder: Path):
        config = folder / "bus.conf"
        config.write_text(BUS_CONFIG.format(socket=folder / "bus"))
        # Its complaints (as root in a container: the descriptor limit) go to a file.
        with open(folder / "bus.log", "w") as log:
            self.bus = subprocess.Popen(["dbus-daemon", "--nofork", "--print-address",
                                         f"--config-file={config}"],
                                        stdout=subprocess.PIPE, stderr=log, text=True)
        self.address = self.bus.stdout.readline().strip()
        check(self.address.startswith("unix:"), "the private bus did not start")
        self.service = subprocess.Popen([program, self.address], stdout=subprocess.PIPE,
                                        text=True)
        self.calls: list[str] = []
        check(self.service.stdout.readline().strip() == "ready",
              "the hung disk service did not start")
        threading.Thread(target=self._listen, daemon=True).start()

    def _listen(self) -> None:
        for line in self.service.stdout:
            self.calls.append(line.strip())

    def stop(self) -> None:
        for process in (self.service, self.bus):
            harness.stop_child(process)


@contextmanager
def hung_service(program: str, folder: Path) -> Iterator[Service]:
    service = Service(program, folder)
    try:
        yield service
    finally:
        service.stop()


@dataclass(frozen=True)
class Ending:
    first: int | None  # the first ending signal; None: the window is closed
    second: int | None = None  # sent SECOND_AFTER seconds later, if any


CASES = {
    "sigterm": Ending(signal.SIGTERM),
    "sigterm_twice": Ending(signal.SIGTERM, signal.SIGTERM),
    "window_closed": Ending(None),
    "window_closed_then_sighup": Ending(None, signal.SIGHUP),
    "sighup_then_sigint": Ending(signal.SIGHUP, signal.SIGINT),
}


def click_spot(i: int) -> tuple[int, int]:
    # Clicks in turn lie far apart: none is the second press of a double click.
    return harness.ON_CYLINDER[(3 * i) % len(harness.ON_CYLINDER)]


def click(display: str, x: harness.XConnection, window: int, i: int,
          before: harness.Picture) -> harness.Picture:
    """Clicks the cylinder; the panel's new picture once it is shown."""
    harness.xdotool(display, "mousemove", "--window", window, *click_spot(i), "click", 1)
    return harness.picture_where(x, window, f"click {i}'s picture",
                                 lambda p: not p.same_as(before))


def check_ending(name: str, kelsor: str, service_program: str, display: str,
                 folder: Path) -> None:
    ending = CASES[name]
    case = folder / name
    mount_point = case / "disc"
    mount_point.mkdir(parents=True)
    image = case / "disc.img"
    subprocess.run(["mkfs.ext2", "-q", "-F", str(image), "1024"], check=True,
                   capture_output=True)
    with hung_service(service_program, case) as service:
        command = ["unshare", "--mount", "--propagation", "private", str(PRIVATE_DEV), "disc",
                   str(image), str(mount_point), "--", kelsor]
        with harness.Program(command, display,
                             env={"DBUS_SYSTEM_BUS_ADDRESS": service.address}) as app:
            window = app.main_window(harness.MAIN_TITLE)
            x = harness.XConnection(display)
            shown = harness.first_picture(x, window)
            shown = click(display, x, window, 1, shown)
            shown = click(display, x, window, 2, shown)
            wait_for("the open's unmount", lambda: "Unmount" in service.calls,
                     status=lambda: f"the disk service had {service.calls}")
            for i in (3, 4):
                shown = click(display, x, window, i, shown)

            began = time.monotonic()
            if ending.first is None:
                x.ask_to_close(window)
            else:
                app.process.send_signal(ending.first)
            wait_for("the window to go",
                     lambda: not harness.windows(display, harness.MAIN_TITLE))
            check(app.process.poll() is None,
                  "the process ended before the unmount could have (is the disc mounted?)")
            bound, since, what = FIRST_BOUND, began, "the end began"
            if ending.second is not None:
                time.sleep(max(0.0, began + SECOND_AFTER - time.monotonic()))
                check(app.process.poll() is None, "the process ended before the second signal")
                since = time.monotonic()
                app.process.send_signal(ending.second)
                bound, what = SECOND_BOUND, f"the second signal ({ending.second.name})"
            code = app.wait_for_exit()
            took = time.monotonic() - since
            print(f"    ended {took:.2f} s after {what}", flush=True)
            check(code == 0, f"the program ended with {code}")
            check(took < bound, f"the program ended {took:.1f} s after {what}, "
                                f"not within {bound:.0f} s")
            x.close()


def main(kelsor: str, service_program: str, names: list[str]) -> None:
    require_what_it_needs()
    with harness.scratch_folder() as folder, harness.x_server() as display:
        checks = {name: (lambda name=name: check_ending(name, kelsor, service_program, display,
                                                        folder)) for name in CASES}
        harness.main_of(checks, names)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2], sys.argv[3:])
