"""A program on the benchmark's X server, watched from outside: the probe
(bench/probe, target kelsor_probe) sees its first frame and times its
clicks; /proc gives its CPU time and memory. The X server and the process
tree come from the tests' support (tests/support/xtest.py).
"""

import math
import os
import signal
import subprocess
import sys
import time
from contextlib import suppress
from dataclasses import dataclass
from pathlib import Path

from xtest import process_running, stop_child

# The benchmarks' X displays, clear of those the tests take (tests/*/CMakeLists.txt).
DISPLAYS = os.environ.get('KELSOR_BENCH_DISPLAYS', '90-199')
BACKGROUND = 'e1e1d9'
BACKGROUND_PIXEL = (5, 5)
TICK = os.sysconf('SC_CLK_TCK')


class Probe:
    """The probe process: one command a line, one answer a line."""

    def __init__(self, executable, display):
        self.process = subprocess.Popen([executable, display], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, text=True)

    def ask(self, *words):
        self.process.stdin.write(' '.join(str(w) for w in words) + '\n')
        self.process.stdin.flush()
        return self.process.stdout.readline().split()

    def close(self):
        self.process.stdin.close()
        self.process.wait()


@dataclass
class Session:
    """What programs are started with: their environment, the probe on their
    display, and where their output goes."""

    env: dict
    probe: Probe
    log: object = subprocess.DEVNULL


def program_environment(display, runtime, home, **extra):
    """The least a program needs on `display`: nothing of the caller's session
    (no session bus, no scale) reaches it unless given."""
    return {
        'PATH': os.environ.get('PATH', '/usr/bin:/bin'),
        'HOME': str(home),
        'LANG': 'C.UTF-8',
        'DISPLAY': display,
        'QT_QPA_PLATFORM': 'xcb',
        'XDG_RUNTIME_DIR': str(runtime),
        **extra,
    }


class Running:
    """A started program: the process we wait for, and the program's own pid."""

    def __init__(self, process, pid, window, startup_ms):
        self.process = process
        self.pid = pid
        self.window = window
        self.startup_ms = startup_ms

    def stop(self):
        """Ends the program with SIGTERM: its exit code, or 'hung'."""
        code = stop_child(self.process, ask=lambda: os.kill(self.pid, signal.SIGTERM))
        if code is None:
            # Under a wrapper, the program itself may outlive the wrapper's end.
            with suppress(ProcessLookupError):
                os.kill(self.pid, signal.SIGKILL)
            return 'hung'
        return code


def start(session, program, wrapper=()):
    """Starts `program`; returns once its first frame is on screen."""
    started = time.monotonic_ns()
    process = subprocess.Popen([*wrapper, program], env=session.env, stdin=subprocess.DEVNULL,
                               stdout=session.log, stderr=session.log)
    pid = process_running(program, process.pid) if wrapper else process.pid
    answer = session.probe.ask('find', pid, 30000, *BACKGROUND_PIXEL, BACKGROUND)
    if answer[0] != 'ok':
        process.kill()
        sys.exit(f'bench: no window of {program} with its background within 30 s')
    return Running(process, pid, int(answer[1]), (int(answer[2]) - started) / 1e6)


def cpu_ticks(pid):
    fields = Path(f'/proc/{pid}/stat').read_text().rsplit(')', 1)[1].split()
    return int(fields[11]) + int(fields[12])


def resident_mib(pid):
    for line in Path(f'/proc/{pid}/status').read_text().splitlines():
        if line.startswith('VmRSS:'):
            return int(line.split()[1]) / 1024
    return math.nan
