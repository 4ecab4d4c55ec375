"""The real program's door commands as strace logs them (drive_faults.py's
steps, with the times strace -ttt gives), one command each: when it began,
which it was, and whether the log shows all of it yet.
"""

from __future__ import annotations

from dataclasses import dataclass
from pathlib import Path

from drive_faults import step_of, timed_calls_in

# The door layer takes these answers to its unlock for "no lock to release"
# and goes on to the eject (LinuxDoorBackend.cpp); any other stops the open.
UNLOCK_PASSED = ("0", "EOPNOTSUPP", "ENOSYS", "ENOTTY", "EINVAL")
# An open reads the mount table, unlocks, and ejects only if the unlock passed.
OPEN_STOPPED = ["mounts", "CDROM_LOCKDOOR"]
INJECTED = "(INJECTED)"
DELAYED = "(DELAYED)"


@dataclass
class Command:
    began: float  # when its look-up of the drive began
    steps: list[str]
    last_step: float = 0.0  # when its last step so far began

    def kind(self) -> str:
        """"close", "open", or what the steps show if they are neither."""
        requests = [step.partition("=")[0] for step in self.steps[2:]]
        if self.steps[:2] == ["stat=0", "open=ok"]:
            if requests == ["CDROMCLOSETRAY"]:
                return "close"
            if requests in (OPEN_STOPPED, [*OPEN_STOPPED, "CDROMEJECT"]):
                return "open"
        return " ".join(self.steps)

    def finished(self) -> bool:
        """Whether the log has the command's last step yet."""
        last = self.steps[-1].partition("=")
        if last[0] == "CDROM_LOCKDOOR":
            return last[2] not in UNLOCK_PASSED
        return last[0] in ("CDROMCLOSETRAY", "CDROMEJECT")


def commands_in(log: Path) -> list[Command]:
    """Each command begins by looking up /dev/cdrom."""
    commands: list[Command] = []
    for began, call in timed_calls_in(log):
        step = step_of(call)
        if step is None:
            continue
        if step.startswith("stat=") or not commands:
            commands.append(Command(began or 0.0, []))
        commands[-1].steps.append(step)
        commands[-1].last_step = began or 0.0
    return commands


def faults_in(log: Path) -> tuple[int, int]:
    """How many door calls strace failed, and how many it held."""
    calls = [call for _, call in timed_calls_in(log)]
    return (sum(call.endswith(INJECTED) for call in calls),
            sum(call.endswith(DELAYED) for call in calls))
