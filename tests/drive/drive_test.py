#!/usr/bin/env python3
"""Moves an emulated IDE drive's tray with the door commands, under a real kernel.

`fetch-kernel` fills the kernel cache and `fetch-desktop` the desktop guest's
packages; `run CASE` boots QEMU on them with two IDE optical drives (cd0 with
a disc, as the guest's sr0; cd1 empty, as sr1), runs the case's shell lines in
the guest over the serial console, and after every line compares the door
commands' codes, QEMU's tray events and the trays' states with what the case
expects. QEMU always emulates the processor itself (TCG): a nested guest on
a host's KVM may die of emulation failures that have nothing to do with us.

Two guests: a bare one (busybox, devtmpfs, no services), and one that runs
what a desktop runs around a drive: udev (which locks the door of a drive
with a disc), D-Bus, polkit and udisks2.
"""

from __future__ import annotations

import argparse
import ctypes
import os
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time
from dataclasses import dataclass, field
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "support"))

import apt_reach  # noqa: E402
import desktop_guest  # noqa: E402
import guest_image  # noqa: E402
from needs import require, require_programs  # noqa: E402
from qmp import Qmp  # noqa: E402

DRIVES = ("cd0", "cd1")
# Where the guest must find each drive: cd0 is the primary master, cd1 the slave.
GUEST_NAMES = {"cd0": ("sr0", "0:0:0:0"), "cd1": ("sr1", "0:0:1:0")}
# The door layer's codes that the cases expect.
NO_DRIVE, DISC_IN_USE, NO_DISK_SERVICE, UNLOCK_REFUSED = 10, 15, 17, 19


@dataclass(frozen=True)
class Step:
    shell: str
    codes: tuple[int, ...] = ()  # the door commands' results, in order
    moved: tuple[tuple[str, bool], ...] = ()  # tray events (drive, open), in order
    open_after: frozenset[str] = field(default_factory=frozenset)
    locked_after: frozenset[str] | None = None  # the trays the guest keeps locked, if checked
    pull: str | None = None  # a QEMU device pulled out of the machine before the line runs


def opens(drive: str) -> Step:
    return Step("/door_probe open", (0,), ((drive, True),), frozenset({drive}))


def closes(drive: str) -> Step:
    return Step("/door_probe close", (0,), ((drive, False),))


def refused(code: int) -> Step:
    """Open refused: no tray moves."""
    return Step("/door_probe open", (code,))


def close_then_open(pause: float, verb: str = "open") -> Step:
    """A close that loads the disc, and an open `pause` seconds later: the tray opens."""
    then = " " if pause == 0 else f" && sleep {pause} && /door_probe "
    return Step(f"/door_probe close{then}{verb}", (0, 0), (("cd0", False), ("cd0", True)),
                frozenset({"cd0"}))


def user_close_then_open(pause: float) -> Step:
    """The same, by a user of the cdrom group."""
    shell = f"su user -c '/door_probe close' && sleep {pause} && su user -c '/door_probe open'"
    return Step(shell, (0, 0), (("cd0", False), ("cd0", True)), frozenset({"cd0"}))


def user_open_while_held(milliseconds: int, code: int) -> Step:
    """A close, then a user's open while another program has the drive for a
    while, its door locked."""
    shell = (f"/door_probe close && {{ /door_probe hold={milliseconds} & holder=$!; sleep 0.3; "
             f"su user -c '/door_probe open'; wait $holder; }}")
    if code == 0:
        return Step(shell, (0, 0), (("cd0", False), ("cd0", True)), frozenset({"cd0"}))
    return Step(shell, (0, code), (("cd0", False),))


# Pauses that put the open before, during and after udev's handling of the
# loaded disc (the kernel looks for a new disc every 2 s, and udev then locks
# the door): none, in the same process, then each in a new one.
RACE_PAUSES = (0, 0, 0, 0.1, 0.3, 0.6, 1.0, 1.5, 2.0, 2.5)

# The guest's mount table, by the disc's device number (sr0 is 11:0).
MOUNTED = Step("grep -q '^[0-9]* [0-9]* 11:0 ' /proc/self/mountinfo")
NOT_MOUNTED = Step("! grep -q '^[0-9]* [0-9]* 11:0 ' /proc/self/mountinfo")
UNMOUNTED_AND_OPEN = Step(NOT_MOUNTED.shell, open_after=frozenset({"cd0"}))
# The guest keeps cd0's door locked: udev locks it when it sees a disc, and
# the kernel while the disc is mounted.
LOCKED = Step("true", locked_after=frozenset({"cd0"}))
FILE_READABLE = Step("grep -q kelsor /mnt/disc.txt")


@dataclass(frozen=True)
class Case:
    guest: str  # "bare" or "desktop"
    steps: list[Step]
    scsi_drive: bool = False  # a third drive, cd2, on a virtual SCSI bus


# A drive on a virtual SCSI bus, as the guest's sr2 once the bus's driver is
# loaded. The bus tells the guest of no drive that leaves it: the kernel keeps
# listing a drive pulled out, as it does for a moment after a real one is
# pulled out, and the bus answers each request to it with "no such target".
SCSI_DRIVE = "cd2"
LOAD_SCSI_BUS = Step(
    "for module in $(cat /lib/modules/later-order); do insmod /lib/modules/$module.ko; done; "
    "tries=0; while [ ! -b /dev/sr2 ] && [ $tries -lt 300 ]; do tries=$((tries + 1)); "
    "sleep 0.1; done; readlink /sys/block/sr2 | grep -q virtio"
)


# A drive pulled out while the kernel still lists it: a door command answers "no drive".
PULLED_OUT = [
    LOAD_SCSI_BUS,
    Step("ln -s sr2 /dev/cdrom"),
    Step("/door_probe open", (0,), ((SCSI_DRIVE, True),)),
    Step("/door_probe close", (0,), ((SCSI_DRIVE, False),)),
    Step("/door_probe open close", (NO_DRIVE, NO_DRIVE), pull=f"{SCSI_DRIVE}-device"),
    Step("[ -b /dev/sr2 ]"),  # still listed
]

BARE_CASES: dict[str, list[Step]] = {
    # No /dev/cdrom: the lowest-numbered srN is the default drive.
    "sr0_fallback": [
        Step("[ ! -e /dev/cdrom ]"),
        opens("cd0"),
        closes("cd0"),
    ],
    # The link points away from sr0, so only following it moves the right tray.
    "cdrom_link": [
        Step("ln -s sr1 /dev/cdrom"),
        opens("cd1"),
        closes("cd1"),
    ],
    # A mounted disc with no disk service to unmount it: the tray stays shut
    # and the disc mounted; once unmounted by hand the tray moves again.
    "mounted_disc": [
        Step("mount -t iso9660 -o ro /dev/sr0 /mnt && grep -q kelsor /mnt/disc.txt"),
        refused(NO_DISK_SERVICE),
        MOUNTED,
        FILE_READABLE,
        Step("umount /mnt"),
        opens("cd0"),
        closes("cd0"),
    ],
}

DESKTOP_CASES: dict[str, list[Step]] = {
    # udev locked the door at start, nothing is mounted: open opens, close
    # closes. A lock keeps a disc in, never out: an open tray that another
    # program locked closes all the same.
    "desktop_locked": [
        LOCKED,
        NOT_MOUNTED,
        opens("cd0"),
        Step("/door_probe lock", open_after=frozenset({"cd0"}), locked_after=frozenset({"cd0"})),
        closes("cd0"),
        LOCKED,
    ],
    # Mounted the way the desktop mounts a disc: open unmounts, then opens.
    "desktop_udisks_mount": [
        LOCKED,
        Step("udisksctl mount --no-user-interaction -b /dev/sr0 | grep -q /media/"),
        MOUNTED,
        opens("cd0"),
        UNMOUNTED_AND_OPEN,
        closes("cd0"),
    ],
    # Mounted by root with a plain mount: the same.
    "desktop_plain_mount": [
        Step("mount -t iso9660 -o ro /dev/sr0 /mnt"),
        MOUNTED,
        opens("cd0"),
        UNMOUNTED_AND_OPEN,
        closes("cd0"),
    ],
    # A program has a file open on the disc: refused, nothing lost.
    "desktop_file_open": [
        Step("mount -t iso9660 -o ro /dev/sr0 /mnt"),
        Step("sleep 600 </mnt/disc.txt &"),
        refused(DISC_IN_USE),
        MOUNTED,
        FILE_READABLE,
        LOCKED,
    ],
    # No disk service on the bus: refused, the mount intact.
    "desktop_no_udisks": [
        Step("kill $(pidof udisksd) && while pidof udisksd; do sleep 0.1; done"),
        Step("mount -t iso9660 -o ro /dev/sr0 /mnt"),
        refused(NO_DISK_SERVICE),
        MOUNTED,
        FILE_READABLE,
        LOCKED,
    ],
    # udev locks the door when it finds the disc that a close loaded: an open
    # at once still opens, wherever udev's lock lands, even between the door
    # layer's release of the lock and its eject ("open-relocked" puts it there).
    "desktop_lock_race": [
        LOCKED,
        opens("cd0"),
        *(close_then_open(pause) for pause in RACE_PAUSES),
        *(close_then_open(0, "open-relocked") for _ in range(4)),
        # A user, whom the kernel does not let release the lock while udev or
        # the disk service have the drive open to look at the new disc:
        # the open waits for them; a program that keeps the drive open longer
        # keeps the door shut ("hold" stands for either).
        *(user_close_then_open(pause) for pause in RACE_PAUSES[3:]),
        user_open_while_held(1500, 0),
        user_open_while_held(1500, 0),
        user_open_while_held(8000, UNLOCK_REFUSED),
        opens("cd0"),
        closes("cd0"),
    ],
    # A user of the cdrom group without a seat: the door opens and closes.
    "desktop_user": [
        LOCKED,
        Step("id user | grep -q '(cdrom)'"),
        Step("su user -c '/door_probe open'", (0,), (("cd0", True),), frozenset({"cd0"})),
        Step("su user -c '/door_probe close'", (0,), (("cd0", False),)),
    ],
}

CASES: dict[str, Case] = {
    **{name: Case("bare", steps) for name, steps in BARE_CASES.items()},
    "pulled_out": Case("bare", PULLED_OUT, scsi_drive=True),
    **{name: Case("desktop", steps) for name, steps in DESKTOP_CASES.items()},
}


class CaseFailure(Exception):
    pass


def _die_with_parent() -> None:
    # QEMU must not outlive this script, even if the script is killed outright.
    pr_set_pdeathsig = 1
    ctypes.CDLL(None, use_errno=True).prctl(pr_set_pdeathsig, signal.SIGKILL)


def _initramfs(guest: str, args: argparse.Namespace) -> bytes:
    if guest == "bare":
        return guest_image.build_initramfs(args.cache, args.busybox, args.probe)
    # The kernel unpacks archives laid end to end, each over the ones before.
    packages = (args.desktop_cache / desktop_guest.ARCHIVE).read_bytes()
    return packages + desktop_guest.build_overlay(args.cache, args.busybox, args.probe)


class Machine:
    def __init__(self, work: Path, initramfs: bytes, kernel: Path, memory: int, deadline: float,
                 scsi_drive: bool = False):
        self._deadline = deadline
        self.console = work / "console.log"
        self._pending = b""
        self._lines: list[str] = []

        (work / "initramfs.cpio").write_bytes(initramfs)
        disc = work / "disc"
        disc.mkdir()
        (disc / "disc.txt").write_text("kelsor test disc\n")
        subprocess.run(
            ["genisoimage", "-quiet", "-r", "-V", "KELSOR", "-o", str(work / "disc.iso"), str(disc)],
            check=True,
        )

        self._qmp_path = qmp_path = work / "qmp.sock"
        command = [
            "qemu-system-x86_64",
            "-nodefaults",
            "-machine", "pc",
            "-accel", "tcg",
            "-m", str(memory),
            "-smp", "1",
            "-display", "none",
            "-no-reboot",
            "-S",
            "-qmp", f"unix:{qmp_path},server=on,wait=off",
            "-serial", "stdio",
            "-kernel", str(kernel),
            "-initrd", str(work / "initramfs.cpio"),
            "-append", "console=ttyS0 quiet panic=-1",
            "-drive", f"if=none,id=cd0,media=cdrom,format=raw,readonly=on,file={work / 'disc.iso'}",
            "-device", "ide-cd,drive=cd0,bus=ide.0,unit=0",
            "-drive", "if=none,id=cd1,media=cdrom",
            "-device", "ide-cd,drive=cd1,bus=ide.0,unit=1",
        ]
        if scsi_drive:
            command += [
                "-device", "virtio-scsi-pci,id=scsi,hotplug=off",
                "-drive", f"if=none,id={SCSI_DRIVE},media=cdrom,format=raw,readonly=on,"
                          f"file={work / 'disc.iso'}",
                "-device", f"scsi-cd,drive={SCSI_DRIVE},bus=scsi.0,id={SCSI_DRIVE}-device",
            ]
        self._stderr = open(work / "qemu.stderr", "wb")
        self._console = open(self.console, "wb")
        self._process = subprocess.Popen(
            command,
            stdin=subprocess.PIPE,
            stdout=subprocess.PIPE,
            stderr=self._stderr,
            preexec_fn=_die_with_parent,
        )
        self.qmp: Qmp | None = None

    def boot(self) -> None:
        self.qmp = Qmp(str(self._qmp_path), self._deadline, lambda: self._process.poll() is None)
        before = self.trays()
        if any(is_open for is_open, _ in before.values()):
            raise CaseFailure(f"a tray is open before the boot: {before}")
        self.qmp.execute("cont")
        self._wait_for(r"@@kelsor ready")
        for drive, (name, address) in GUEST_NAMES.items():
            status, lines = self.shell(f"readlink /sys/block/{name}")
            if status != 0 or not lines or f"/{address}/" not in lines[-1]:
                raise CaseFailure(f"{drive} is not the guest's {name}: {lines}")

    def trays(self) -> dict[str, tuple[bool, bool]]:
        """Each drive's tray as QEMU has it: (open, locked by the guest)."""
        assert self.qmp is not None
        entries = {entry["device"]: entry for entry in self.qmp.execute("query-block")}
        return {drive: (entries[drive]["tray_open"], entries[drive]["locked"]) for drive in DRIVES}

    def tray_moves(self) -> tuple[tuple[str, bool], ...]:
        """The trays' moves reported since the last call, as (drive, open)."""
        assert self.qmp is not None
        return tuple(
            (event["data"]["device"], event["data"]["tray-open"])
            for event in self.qmp.take_events("DEVICE_TRAY_MOVED")
        )

    def _read_line(self) -> str:
        while not self._lines:
            remaining = self._deadline - time.monotonic()
            if remaining <= 0:
                raise TimeoutError("out of time waiting for the guest")
            assert self._process.stdout is not None
            ready, _, _ = select.select([self._process.stdout], [], [], remaining)
            if not ready:
                continue
            chunk = os.read(self._process.stdout.fileno(), 65536)
            if not chunk:
                raise CaseFailure("the guest's console closed (QEMU exited)")
            self._console.write(chunk)
            self._console.flush()
            self._pending += chunk
            *complete, self._pending = self._pending.split(b"\n")
            self._lines += [line.decode(errors="replace").rstrip("\r") for line in complete]
        return self._lines.pop(0)

    def _wait_for(self, pattern: str) -> tuple[re.Match[str], list[str]]:
        before: list[str] = []
        while True:
            line = self._read_line()
            match = re.search(pattern, line)
            if match:
                return match, before
            before.append(line)

    def shell(self, line: str) -> tuple[int, list[str]]:
        """Runs one shell line in the guest: its exit status and its output lines."""
        assert self._process.stdin is not None
        self._process.stdin.write(line.encode() + b"\n")
        self._process.stdin.flush()
        match, output = self._wait_for(r"@@kelsor done (\d+)")
        return int(match.group(1)), output

    def stop(self) -> None:
        if self._process.poll() is None and self.qmp is not None:
            try:
                self.qmp.execute("quit")
                self._process.wait(timeout=10)
            except Exception:
                pass
        if self._process.poll() is None:
            self._process.kill()
            self._process.wait()
        if self.qmp is not None:
            self.qmp.close()
        self._stderr.close()
        self._console.close()


def run_step(machine: Machine, step: Step) -> list[str]:
    if step.pull is not None:
        assert machine.qmp is not None
        machine.qmp.execute("device_del", id=step.pull)
        machine.qmp.wait_for_event("DEVICE_DELETED", device=step.pull)
        print(f"  (pulled out {step.pull})")
    status, output = machine.shell(step.shell)
    codes = tuple(
        int(match.group(1))
        for line in output
        if (match := re.search(r"@@kelsor door \w+ (\d+)", line))
    )
    # query-block answers after every event that the guest's commands raised.
    trays = machine.trays()
    moved = machine.tray_moves()
    opened = frozenset(drive for drive, (is_open, _) in trays.items() if is_open)
    locked = frozenset(drive for drive, (_, is_locked) in trays.items() if is_locked)

    shown = ", ".join(
        f"{drive} {'open' if is_open else 'closed'}{' locked' if locked else ''}"
        for drive, (is_open, locked) in trays.items()
    )
    print(f"  {step.shell}\n    status {status}, codes {list(codes)}, "
          f"tray events {list(moved)}, trays: {shown}")
    problems = []
    if status != 0:
        problems.append(f"exit status {status}, output {output}")
    if codes != step.codes:
        problems.append(f"codes {list(codes)}, expected {list(step.codes)}")
    if moved != step.moved:
        problems.append(f"tray events {list(moved)}, expected {list(step.moved)}")
    if opened != step.open_after:
        problems.append(f"open trays {sorted(opened)}, expected {sorted(step.open_after)}")
    if step.locked_after is not None and locked != step.locked_after:
        problems.append(f"locked trays {sorted(locked)}, expected {sorted(step.locked_after)}")
    return [f"{step.shell}: {problem}" for problem in problems]


def run_case(args: argparse.Namespace) -> int:
    deadline = time.monotonic() + args.time_limit
    started = time.monotonic()
    args.log_dir.mkdir(parents=True, exist_ok=True)
    problems: list[str] = []
    case = CASES[args.case]
    with tempfile.TemporaryDirectory(prefix=f"kelsor-drive-{args.case}.") as work_name:
        work = Path(work_name)
        memory = 256 if case.guest == "bare" else 512
        machine = Machine(work, _initramfs(case.guest, args), args.cache / "vmlinuz", memory,
                          deadline, case.scsi_drive)
        try:
            machine.boot()
            print(f"{args.case}: booted in {time.monotonic() - started:.1f} s")
            for step in case.steps:
                problems += run_step(machine, step)
        except Exception as error:
            problems.append(f"{type(error).__name__}: {error}")
        finally:
            machine.stop()
            shutil.copyfile(machine.console, args.log_dir / f"{args.case}.console.log")
            qemu_errors = (work / "qemu.stderr").read_text(errors="replace")
        if problems:
            print(f"--- guest console ---\n{machine.console.read_text(errors='replace')}")
            if qemu_errors:
                print(f"--- QEMU ---\n{qemu_errors}")
    print(f"{args.case}: {'FAILED' if problems else 'passed'} "
          f"in {time.monotonic() - started:.1f} s")
    for problem in problems:
        print(f"  {problem}")
    return 1 if problems else 0


def require_what_it_needs(args: argparse.Namespace) -> None:
    """A fetch needs what it downloads with unless its cache is filled; a case
    needs the emulator and the caches, which a skipped fetch left empty."""
    if args.command == "fetch-kernel" and not guest_image.cached_kernel(args.cache):
        require_programs("apt-get", "apt-cache", "dpkg-deb")
        require(not (why := apt_reach.unreachable()), f"{why}, and no kernel in {args.cache}")
    elif args.command == "fetch-desktop" and desktop_guest.cached_packages(args.cache) is None:
        require_programs("apt-get", "apt-cache", "dpkg-deb")
        require(not (why := apt_reach.unreachable()),
                f"{why}, and no desktop packages in {args.cache}")
    elif args.command == "run":
        require_programs("qemu-system-x86_64", "genisoimage", "ldd")
        require(args.busybox.exists(), f"needs busybox ({args.busybox})")
        require(bool(guest_image.cached_kernel(args.cache)),
                f"no guest kernel in {args.cache} (drive.kernel fetches one)")
        if CASES[args.case].guest == "desktop" and args.desktop_cache is not None:
            require(desktop_guest.cached_packages(args.desktop_cache) is not None,
                    f"no desktop guest packages in {args.desktop_cache} "
                    "(drive.desktop_packages fetches them)")


def main() -> int:
    # A test runner's SIGTERM unwinds through the clean-up like any failure.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(f"terminated by signal {signal.SIGTERM}"))

    parser = argparse.ArgumentParser(description=__doc__)
    commands = parser.add_subparsers(dest="command", required=True)
    fetch = commands.add_parser("fetch-kernel")
    fetch.add_argument("--cache", type=Path, required=True)
    fetch_desktop = commands.add_parser("fetch-desktop")
    fetch_desktop.add_argument("--cache", type=Path, required=True)
    run = commands.add_parser("run")
    run.add_argument("case", choices=sorted(CASES))
    run.add_argument("--cache", type=Path, required=True)
    run.add_argument("--desktop-cache", type=Path)
    run.add_argument("--probe", type=Path, required=True)
    run.add_argument("--busybox", type=Path, default=Path("/bin/busybox"))
    run.add_argument("--log-dir", type=Path, required=True)
    run.add_argument("--time-limit", type=float, default=240)
    args = parser.parse_args()

    require_what_it_needs(args)
    try:
        if args.command == "fetch-kernel":
            print(f"kernel: {guest_image.fetch_kernel(args.cache)}")
            print(f"modules: {' '.join(guest_image.kernel_modules(args.cache))}")
            return 0
        if args.command == "fetch-desktop":
            print(f"desktop guest: {desktop_guest.fetch(args.cache)}")
            return 0
        if CASES[args.case].guest == "desktop" and args.desktop_cache is None:
            parser.error(f"{args.case} needs --desktop-cache")
        return run_case(args)
    except guest_image.SetupError as error:
        print(f"error: {error}", file=sys.stderr)
        return 1


if __name__ == "__main__":
    sys.exit(main())
