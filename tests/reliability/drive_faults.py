#!/usr/bin/env python3
"""Drive faults under the real program and the real door command layer.

Each case gives the program a /dev of its own (a private mount namespace) and
injects the fault into its system calls with strace, which also logs how far
each door command got: the look-up of /dev/cdrom, its opening, then for the
close command the tray ioctl, and for the open command the reading of the
mount table, the unlocking of the door and the eject.
The door layer's code for each case is read from a small program that sends
the same commands through the same call; the real program drops the code, and
must show no message and move its toggle on all the same.

Usage: drive_faults.py KELSOR RECORDING_KELSOR DOOR_CODE [CASE...]
"""

from __future__ import annotations

import os
import re
import signal
import subprocess
import sys
from contextlib import contextmanager
from dataclasses import dataclass
from pathlib import Path

import harness
from harness import check, wait_for
from needs import require_loop_devices, require_programs, require_root

HERE = Path(__file__).resolve().parent
PRIVATE_DEV = HERE / "private-dev"

NO_DRIVE, NOT_A_DRIVE, ACCESS_DENIED, DRIVE_BUSY, DRIVE_ERROR = 10, 11, 12, 13, 14
UNLOCK_REFUSED = 19
SLOW_IOCTL = "3s"
# What the program does for its first and second click.
CLICK_COMMANDS = ("close", "open")


@dataclass(frozen=True)
class Fault:
    dev: str  # what private-dev makes of /dev/cdrom
    injections: tuple[str, ...]  # strace -e inject=... arguments
    code: int  # the door layer's answer to every command
    # How far each command gets, as the steps that the log shows for it;
    # "{request}=R" stands for the command's ioctls, each answering R. The
    # commands after the first go as `later_steps` says, if given.
    steps: tuple[str, ...]
    later_steps: tuple[str, ...] | None = None
    open_code: int | None = None  # the open command's answer, where it differs

    def code_for(self, command: str) -> int:
        return self.open_code if command == "open" and self.open_code is not None else self.code


LOOKED_UP_NOTHING = ("stat=ENOENT", "list=ok")
FAULTS = {
    "no_drive": Fault("none", (), NO_DRIVE, LOOKED_UP_NOTHING),
    "dangling_link": Fault("dangling", (), NO_DRIVE, LOOKED_UP_NOTHING),
    "regular_file": Fault("regular", (), NOT_A_DRIVE, ("stat=0", "open=ok")),
    "character_device": Fault("chardev", (), NOT_A_DRIVE, ("stat=0", "open=ok")),
    "open_denied": Fault("loop", ("openat:error=EACCES",), ACCESS_DENIED,
                         ("stat=0", "open=EACCES")),
    "open_busy": Fault("loop", ("openat:error=EBUSY",), DRIVE_BUSY, ("stat=0", "open=EBUSY")),
    # The kernel's "busy": for the unlock, while another program has the drive
    # open and the caller is not root, so that open ends there; for the tray
    # request, only from CD-ROM drivers other than SCSI's.
    "tray_busy": Fault("loop", ("ioctl:error=EBUSY",), DRIVE_BUSY,
                       ("stat=0", "open=ok", "{request}=EBUSY"), open_code=UNLOCK_REFUSED),
    # A SCSI drive that refuses (its door locked) answers with a positive status.
    "door_locked": Fault("loop", ("ioctl:retval=2",), DRIVE_BUSY,
                         ("stat=0", "open=ok", "{request}=2"), open_code=UNLOCK_REFUSED),
    "tray_error": Fault("loop", ("ioctl:error=EIO",), DRIVE_ERROR,
                        ("stat=0", "open=ok", "{request}=EIO")),
    "tray_denied": Fault("loop", ("ioctl:error=EPERM",), ACCESS_DENIED,
                         ("stat=0", "open=ok", "{request}=EPERM")),
    # An interrupted open is tried again; the tray then moves.
    "open_interrupted": Fault("loop", ("openat:error=EINTR:when=1", "ioctl:retval=0"), 0,
                              ("stat=0", "open=EINTR", "open=ok", "{request}=0"),
                              ("stat=0", "open=ok", "{request}=0")),
}


def traced(dev: str, injections: tuple[str, ...], log: Path, command: list[str]) -> list[str]:
    """`command` with the private /dev, under strace with the injections."""
    strace = ["strace", "-f", "--seccomp-bpf", "-o", str(log),
              "-e", "trace=openat,ioctl,newfstatat,statx",
              "-P", "/dev/cdrom", "-P", "/sys/class/block", "-P", "/proc/self/mountinfo"]
    for injection in injections:
        strace += ["-e", f"inject={injection}"]
    return ["unshare", "--mount", "--propagation", "private", str(PRIVATE_DEV), dev, "--",
            *strace, *command]


SYSCALL = re.compile(r"^(?P<call>\w+)\((?P<args>.*)\) += (?P<result>-?\d+)(?: (?P<errno>E\w+))?")
RESUMED = re.compile(r"^<\.\.\. \w+ resumed>(?P<rest>.*)")
UNFINISHED = " <unfinished ...>"


TIMESTAMP = re.compile(r"^\d+\.\d+$")


def timed_calls_in(log: Path) -> list[tuple[float | None, str]]:
    """The log's system calls, each on one line, with the time it began if the
    log has times (strace -ttt): strace splits a call that another thread's
    event interrupts into an unfinished and a resumed part."""
    calls, pending = [], {}
    for line in log.read_text().splitlines() if log.exists() else []:
        pid, _, call = line.partition(" ")
        call = call.lstrip()
        stamp, _, rest = call.partition(" ")
        began = float(stamp) if TIMESTAMP.match(stamp) else None
        call = rest.lstrip() if began is not None else call
        if call.endswith(UNFINISHED):
            pending[pid] = (began, call[:-len(UNFINISHED)])
        elif (resumed := RESUMED.match(call)) and pid in pending:
            began, start = pending.pop(pid)
            calls.append((began, start + resumed["rest"]))
        else:
            calls.append((began, call))
    return calls


def calls_in(log: Path) -> list[str]:
    return [call for _, call in timed_calls_in(log)]


def step_of(call: str) -> str | None:
    """The door command's step that a traced call is, if it is one."""
    match = SYSCALL.match(call)
    if not match:
        return None
    call, args = match["call"], match["args"]
    result = match["errno"] or ("ok" if call == "openat" else match["result"])
    if call in ("newfstatat", "statx") and '"/dev/cdrom"' in args:
        return f"stat={result}"
    if call == "openat" and '"/dev/cdrom"' in args:
        return f"open={result}"
    if call == "openat" and '"/sys/class/block"' in args:
        return f"list={result}"
    if call == "openat" and '"/proc/self/mountinfo"' in args:
        return f"mounts={result}"
    if call == "ioctl":
        return f"{args.split(', ')[1]}={result}"
    return None


def steps_in(log: Path) -> list[str]:
    """The door commands' steps in the strace log, in order."""
    return [step for step in map(step_of, calls_in(log)) if step]


# How often an open asks for the lock's release while the kernel answers that
# others have the drive open (udev and the disk service look at a new disc).
RELEASE_ATTEMPTS = 100


def door_requests(command: str, result: str) -> list[str]:
    """The ioctls of one command that each answer `result`. Open reads the
    mount table first (nothing of a loop device is mounted), then unlocks the
    door, asking again while the kernel says busy, and ejects only once the
    lock gave way."""
    if command == "close":
        return [f"CDROMCLOSETRAY={result}"]
    ejects = [f"CDROMEJECT={result}"] if result == "0" else []
    unlocks = RELEASE_ATTEMPTS if result == "EBUSY" else 1
    return ["mounts=ok", *[f"CDROM_LOCKDOOR={result}"] * unlocks, *ejects]


def expected_steps(fault: Fault, clicks: int) -> list[str]:
    steps = []
    for i in range(clicks):
        command_steps = fault.steps if i == 0 or fault.later_steps is None else fault.later_steps
        command = CLICK_COMMANDS[i % 2]
        for step in command_steps:
            if step.startswith("{request}="):
                steps += door_requests(command, step.partition("=")[2])
            else:
                steps.append(step)
    return steps


def check_codes(name: str, fault: Fault, door_code: str, folder: Path) -> None:
    log = folder / f"{name}.door_code.strace"
    run = subprocess.run(traced(fault.dev, fault.injections, log, [door_code, *CLICK_COMMANDS]),
                         capture_output=True, text=True, timeout=harness.DEADLINE)
    check(run.returncode == 0, f"door_code failed: {run.stderr}")
    expected = "".join(f"{command} {fault.code_for(command)}\n" for command in CLICK_COMMANDS)
    check(run.stdout == expected, f"the door layer answered {run.stdout!r}, expected {expected!r}")
    check(steps_in(log) == expected_steps(fault, 2),
          f"door_code's commands went {steps_in(log)}, expected {expected_steps(fault, 2)}")


@dataclass(frozen=True)
class References:
    opened: harness.Picture
    closed: harness.Picture

    def name(self, picture: harness.Picture) -> str:
        return "open" if picture.same_as(self.opened) else "closed"

    def started(self, x: harness.XConnection, window: int) -> None:
        """Waits for the program's first picture: the door open."""
        shown = self.name(self.shown(x, window))
        check(shown == "open", f"the program starts showing the door {shown}")

    def shown(self, x: harness.XConnection, window: int) -> harness.Picture:
        return harness.picture_where(x, window, "the open or the closed panel",
                                     lambda p: p.same_as(self.opened) or p.same_as(self.closed))


def references(recording_program: str, display: str, folder: Path) -> References:
    """The panel's two pictures, from the recording program on the same display."""
    log = folder / "references.log"
    with harness.Program([recording_program], display,
                         env={"KELSOR_DOOR_LOG": str(log)}) as app:
        window = app.main_window(harness.MAIN_TITLE)
        x = harness.XConnection(display)
        opened = harness.first_picture(x, window)
        harness.xdotool(display, "mousemove", "--window", window, *harness.CENTRE, "click", 1)
        closed = harness.picture_where(x, window, "the closed picture",
                                       lambda p: not p.same_as(opened))
        x.ask_to_close(window)
        check(app.wait_for_exit() == 0, "the recording program did not end with 0")
        x.close()
    return References(opened, closed)


def click_spot(i: int) -> tuple[int, int]:
    # Clicks in turn lie far apart: none is the second press of a double click.
    return harness.ON_CYLINDER[(3 * i) % len(harness.ON_CYLINDER)]


def check_program(name: str, fault: Fault, kelsor: str, refs: References, display: str,
                  folder: Path) -> None:
    log = folder / f"{name}.kelsor.strace"
    with harness.Program(traced(fault.dev, fault.injections, log, [kelsor]), display) as app:
        window = app.main_window(harness.MAIN_TITLE)
        x = harness.XConnection(display)
        refs.started(x, window)
        for click in range(1, 3):
            harness.xdotool(display, "mousemove", "--window", window, *click_spot(click),
                            "click", 1)
            wanted = expected_steps(fault, click)
            wait_for(f"click {click}'s door command", lambda: steps_in(log) == wanted,
                     status=lambda: f"the log shows {steps_in(log)}, expected {wanted}")
            shown = refs.name(refs.shown(x, window))
            check(shown == ("closed" if click % 2 else "open"),
                  f"after click {click} the panel shows the door {shown}")
            check(not harness.windows(display, harness.BOX_TITLE),
                  f"a message box appeared at click {click}")
        # A box open now would keep the window from closing.
        x.ask_to_close(window)
        check(app.wait_for_exit() == 0, "the program did not end with 0 when closed")
        x.close()


@dataclass(frozen=True)
class Session:
    kelsor: str
    door_code: str
    display: str
    folder: Path
    refs: References


def check_fault(name: str, session: Session) -> None:
    fault = FAULTS[name]
    check_codes(name, fault, session.door_code, session.folder)
    check_program(name, fault, session.kelsor, session.refs, session.display, session.folder)


SLOW_DRIVE = Fault("loop", (f"ioctl:retval=0:delay_enter={SLOW_IOCTL}",), 0,
                   ("stat=0", "open=ok", "{request}=0"))


@contextmanager
def waiting_for_the_drive(session: Session, name: str):
    """The program on a slow drive, its first click's command waiting for the
    tray; the panel must already show the door closed by then."""
    log = session.folder / f"{name}.kelsor.strace"
    command = traced(SLOW_DRIVE.dev, SLOW_DRIVE.injections, log, [session.kelsor])
    with harness.Program(command, session.display) as app:
        window = app.main_window(harness.MAIN_TITLE)
        x = harness.XConnection(session.display)
        session.refs.started(x, window)
        harness.xdotool(session.display, "mousemove", "--window", window, *click_spot(1),
                        "click", 1)
        shown = session.refs.name(session.refs.shown(x, window))
        check(shown == "closed" and "CDROMCLOSETRAY=0" not in steps_in(log),
              "the panel waited for the drive before showing the new state")
        yield app, window, x, log
        x.close()


def finished_ioctls(log: Path) -> int:
    """How many tray moves the log shows done (an open's unlock is no move)."""
    return sum(step.startswith(("CDROMCLOSETRAY", "CDROMEJECT")) for step in steps_in(log))


def check_slow_drive(session: Session) -> None:
    """A tray ioctl that takes seconds: the panel shows the new state at once and
    draws the clicks made meanwhile; closed, the window goes at once, and the
    clicks' commands are each carried out once, in turn, before the program ends."""
    with waiting_for_the_drive(session, "slow") as (app, window, x, log):
        for click in (2, 3):
            harness.xdotool(session.display, "mousemove", "--window", window,
                            *click_spot(click), "click", 1)
            wanted_picture = session.refs.closed if click % 2 else session.refs.opened
            harness.picture_where(x, window, f"click {click}'s picture while the drive works",
                                  lambda p: p.same_as(wanted_picture))
        check(finished_ioctls(log) < 3, "the drive was done before the third click was drawn")
        check(not harness.windows(session.display, harness.BOX_TITLE), "a message box appeared")
        x.ask_to_close(window)
        wait_for("the window to go", lambda: not harness.windows(session.display,
                                                                 harness.MAIN_TITLE))
        check(finished_ioctls(log) < 3, "the window waited for the drive before it went")
        check(app.wait_for_exit() == 0, "the program did not end with 0 when closed")
        wanted = expected_steps(SLOW_DRIVE, 3)
        check(steps_in(log) == wanted, f"the log shows {steps_in(log)}, expected {wanted}")


def check_ended_while_slow(session: Session) -> None:
    """SIGTERM while a command waits for the drive: the window goes at once, the
    command finishes, then the program ends with 0 (strace passes its exit status on)."""
    with waiting_for_the_drive(session, "ended") as (app, window, x, log):
        programs = [pid for pid in harness.descendants(app.process.pid)
                    if Path(f"/proc/{pid}/comm").read_text().strip() == Path(session.kelsor).name]
        check(len(programs) == 1, f"found {len(programs)} programs under strace")
        os.kill(programs[0], signal.SIGTERM)
        wait_for("the window to go", lambda: not harness.windows(session.display,
                                                                 harness.MAIN_TITLE))
        check(finished_ioctls(log) == 0, "the window waited for the drive before it went")
        code = app.wait_for_exit()
        check(code == 0, f"the program ended with {code}")
        check(steps_in(log) == expected_steps(SLOW_DRIVE, 1),
              f"the log shows {steps_in(log)}, expected one finished command")


def require_what_it_needs() -> None:
    require_root("for a mount namespace and a /dev of the program's own")
    require_loop_devices()
    require_programs("strace", "unshare", "losetup", "mount")


def main(kelsor: str, recording: str, door_code: str, names: list[str]) -> None:
    require_what_it_needs()
    with harness.scratch_folder() as folder, harness.x_server() as display:
        session = Session(kelsor, door_code, display, folder,
                          references(recording, display, folder))
        checks = {name: (lambda name=name: check_fault(name, session)) for name in FAULTS}
        checks["slow_drive"] = lambda: check_slow_drive(session)
        checks["ended_while_slow"] = lambda: check_ended_while_slow(session)
        harness.main_of(checks, names)


if __name__ == "__main__":
    main(*sys.argv[1:4], sys.argv[4:])
