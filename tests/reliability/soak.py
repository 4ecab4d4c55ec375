#!/usr/bin/python3
"""A long life in one run: the real program, thousands of activations, and
door commands that fail and stall at random.

One program, the real kelsor, with a /dev of its own whose /dev/cdrom is a
loop device (private-dev, as drive_faults.py has it), under strace, which logs
each door command's steps with their times and injects the drive's faults:
tray requests that fail with EIO, and look-ups of the drive held STALL, in
patterns drawn from the seed; the loop device refuses the other tray requests
(EINVAL), as a block device that is no drive does. The activations (activations.py) come in a random
order from the same seed, in a private desktop session of their own
(tests/accessibility/atspi_session.py).

Checked: every activation renames the button once; once the commands are all
carried out, resident memory grew less than RSS_GROWTH_KIB from activation
WARM_UP to the end, and the descriptors and threads are as many as then; the
final picture is the one of the final state; no message box; closed, the
program carries out the commands left and ends with 0; strace's log has one
command per activation, alternating from "close", each whole. The figures
measured are printed.

Usage: soak.py --kelsor KELSOR --recording RECORDING_KELSOR
               [--activations N] [--seed S]
N defaults to $KELSOR_SOAK_ACTIVATIONS, else ACTIVATIONS. Skipped (needs.py)
where what it needs is missing.
"""

from __future__ import annotations

import argparse
import importlib.util
import os
import random
import sys
import time
from dataclasses import dataclass
from pathlib import Path

HERE = Path(__file__).resolve().parent
for folder in ("support", "accessibility", "window"):
    sys.path.insert(0, str(HERE.parent / folder))

import harness  # noqa: E402
from accessibility_cases import action_index, state_names, the_button  # noqa: E402
from activations import CLICK, KEYS, PRESS, Activations, Button  # noqa: E402
from atspi_session import AtspiSession, in_private_session, run_in_private_session  # noqa: E402
from door_trace import commands_in, faults_in  # noqa: E402
from drive_faults import References, references, traced  # noqa: E402
from fake_input import FakeInput  # noqa: E402
from harness import check, wait_for  # noqa: E402
from needs import lacking_programs, require  # noqa: E402
from xtest import run_case  # noqa: E402

ACTIVATIONS = 2000
WARM_UP = 1000
SEED = 2201
STALL = "200ms"
RSS_GROWTH_KIB = 2048
SAMPLE_EVERY = 100
TOOLS = ("Xvfb", "xdotool", "strace", "unshare", "dbus-run-session", "gdbus", "losetup")


def missing() -> list[str]:
    """What the soak needs and this machine lacks."""
    lacking = lacking_programs(*TOOLS)
    if importlib.util.find_spec("pyatspi") is None:
        lacking.append("pyatspi (Debian's python3-pyatspi)")
    if os.geteuid() != 0:
        lacking.append("root (for a /dev of the program's own)")
    return lacking


def injections(rng: random.Random) -> tuple[str, ...]:
    """The drive's faults: every so many tray requests fail, every so many
    look-ups of the drive are held."""
    failing = f"{rng.randint(1, 4)}+{rng.randint(3, 6)}"
    stalling = f"{rng.randint(1, 8)}+{rng.choice((17, 19, 23, 29))}"
    return (f"ioctl:error=EIO:when={failing}",
            f"newfstatat,statx:delay_exit={STALL}:when={stalling}")


@dataclass(frozen=True)
class Usage:
    rss_kib: int
    descriptors: int
    threads: int

    def __str__(self) -> str:
        return (f"RSS {self.rss_kib / 1024:.2f} MiB, {self.descriptors} descriptors, "
                f"{self.threads} threads")


def usage(pid: int) -> Usage:
    status = Path(f"/proc/{pid}/status").read_text()
    rss = next(int(line.split()[1]) for line in status.splitlines() if line.startswith("VmRSS:"))
    return Usage(rss, len(os.listdir(f"/proc/{pid}/fd")), len(os.listdir(f"/proc/{pid}/task")))


def settled_usage(pid: int, log: Path, count: int) -> Usage:
    """The program's use once the log shows all `count` commands carried out
    and its descriptors and threads stay as they are for a moment."""
    def carried_out() -> bool:
        commands = commands_in(log)
        return len(commands) >= count and commands[-1].finished()
    wait_for(f"{count} door commands carried out", carried_out,
             status=lambda: f"the log shows {len(commands_in(log))}")
    last: list[Usage | None] = [None]

    def steady() -> Usage | None:
        now, before = usage(pid), last[0]
        last[0] = now
        time.sleep(0.1)
        same = before and (now.descriptors, now.threads) == (before.descriptors, before.threads)
        return now if same else None
    return wait_for("the descriptors and threads to stay", steady)


def percentile(values: list[float], share: float) -> float:
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(share * len(ordered)))]


def check_commands(log: Path, soak: Activations) -> None:
    commands = commands_in(log)
    check(len(commands) == len(soak.made),
          f"{len(commands)} door commands for {len(soak.made)} activations")
    for i, command in enumerate(commands):
        wanted = ("close", "open")[i % 2]
        check(command.kind() == wanted and command.finished(),
              f"door command {i + 1} is {command.kind()!r}, expected {wanted!r}, whole")
    failed, held = faults_in(log)
    print(f"door commands: {len(commands)}, {failed} tray requests failed (EIO), "
          f"{held} calls held {STALL}")
    latencies = [(c.began - a.acts) * 1000 for c, a in zip(commands, soak.made)]
    print(f"activation to its command, ms: {spread(latencies)}")
    # Those that found the drive done with the command before: the program's own part.
    idle = [(ms, a.kind) for ms, before, a in zip(latencies[1:], commands, soak.made[1:])
            if before.last_step <= a.acts]
    print(f"  with the drive idle ({len(idle)}): {spread([ms for ms, _ in idle])}")
    for kind in (*KEYS, CLICK, PRESS):
        of_kind = [ms for ms, k in idle if k == kind]
        if of_kind:
            print(f"    {kind} ({len(of_kind)}): {spread(of_kind)}")


def spread(values: list[float]) -> str:
    return (f"p50 {percentile(values, 0.5):.1f}, p99 {percentile(values, 0.99):.1f}, "
            f"p99.9 {percentile(values, 0.999):.1f}, max {max(values):.1f}")


def check_final_picture(refs: References, display: str, x: harness.XConnection, window: int,
                        count: int) -> None:
    wanted = "closed" if count % 2 else "open"
    shown = refs.name(refs.shown(x, window))
    check(shown == wanted, f"after {count} activations the picture shows the door {shown}")
    check(not harness.windows(display, harness.BOX_TITLE), "a message box appeared")


def start_button(session: AtspiSession, window: int) -> Button:
    accessible = the_button(session.application("kelsor"))
    geometry = dict(line.split("=", 1) for line in session.xserver.xdotool(
        "getwindowgeometry", "--shell", window).split())
    # The keyboard comes to the window, as a window manager gives it.
    session.xserver.xdotool("windowfocus", "--sync", window)
    session.wait_for("the button focused", lambda: "focused" in state_names(accessible) or None)
    return Button(accessible, action_index(accessible, "Press"),
                  (int(geometry["X"]), int(geometry["Y"])))


@dataclass
class Life:
    """The program's use of the machine over the soak."""
    warm: Usage
    end: Usage
    peak: Usage  # the most of each, sampled as it ran
    seconds: float

    def check(self) -> None:
        growth = self.end.rss_kib - self.warm.rss_kib
        check(growth < RSS_GROWTH_KIB,
              f"resident memory grew {growth / 1024:.2f} MiB after warm-up")
        check((self.end.descriptors, self.end.threads) ==
              (self.warm.descriptors, self.warm.threads),
              f"after warm-up {self.warm}, at the end {self.end}")


def most(a: Usage, b: Usage) -> Usage:
    return Usage(max(a.rss_kib, b.rss_kib), max(a.descriptors, b.descriptors),
                 max(a.threads, b.threads))


def live(soak: Activations, count: int, pid: int, log: Path) -> Life:
    """Makes the activations, sampling the program's use."""
    warm_up = min(WARM_UP, count // 2)
    peak = usage(pid)
    print(f"at start: {peak}", flush=True)
    started = time.monotonic()
    for made in range(1, count + 1):
        soak.make(last=made == count)
        if made % SAMPLE_EVERY == 0:
            peak = most(peak, usage(pid))
        if made == warm_up:
            warm = settled_usage(pid, log, made)
            print(f"after {made} activations: {warm}", flush=True)
    seconds = time.monotonic() - started
    end = settled_usage(pid, log, count)
    print(f"after {count} activations: {end}; {seconds:.1f} s; the most while running: {peak}",
          flush=True)
    return Life(warm, end, peak, seconds)


def soak(args: argparse.Namespace, session: AtspiSession, folder: Path) -> None:
    display = session.xserver.display
    refs = references(args.recording, display, folder)
    rng = random.Random(args.seed)
    log = folder / "soak.strace"
    command = traced("loop", injections(rng), log, [args.kelsor])
    command.insert(command.index("strace") + 1, "-ttt")
    env = {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1"}
    with harness.Program(command, display, env=env) as app:
        window = app.main_window(harness.MAIN_TITLE)
        # The program's own pid, below unshare, private-dev and strace.
        pid = harness.process_running(args.kelsor, app.process.pid)
        x = harness.XConnection(display)
        refs.started(x, window)
        fake_input = FakeInput(display)
        activations = Activations(session, fake_input, start_button(session, window), rng)
        life = live(activations, args.activations, pid, log)
        check_final_picture(refs, display, x, window, args.activations)
        x.ask_to_close(window)
        check(app.wait_for_exit() == 0, "the program did not end with 0 when closed")
        fake_input.close()
        x.close()
    check_commands(log, activations)
    life.check()


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--kelsor", required=True)
    parser.add_argument("--recording", required=True)
    parser.add_argument("--activations", type=int,
                        default=int(os.environ.get("KELSOR_SOAK_ACTIVATIONS", ACTIVATIONS)))
    parser.add_argument("--seed", type=int, default=SEED)
    args = parser.parse_args()
    args.kelsor, args.recording = map(os.path.abspath, (args.kelsor, args.recording))
    lacking = missing()
    require(not lacking, f"needs {', '.join(lacking)}")
    if not in_private_session():
        return run_in_private_session(__file__, sys.argv[1:])
    with AtspiSession(harness.x_server_displays()) as session, \
            harness.scratch_folder() as folder:
        return run_case("soak", lambda: soak(args, session, folder))


if __name__ == "__main__":
    sys.exit(main())
