#!/usr/bin/env python3
"""What accessibility costs kelsor: start-up and memory against an earlier
build of kelsor (the baseline), in three sessions: no session bus at all; a
session with the accessibility bus but no screen reader; and the same with
Qt's accessibility bridge switched on (QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1),
as when a screen reader runs.

The two builds take turns on one Xvfb, one warm-up run each first; the probe
(bench/probe, target kelsor_probe) sees the first frame, memory is VmRSS one
second later. Medians and their ratios are printed. The sessions are private:
this script runs itself again under dbus-run-session, with its own
XDG_CONFIG_HOME and GSETTINGS_BACKEND=memory, and starts the accessibility
bus by calling org.a11y.Bus.GetAddress.

Usage: bench/accessibility_cost.py --build DIR --baseline PROGRAM [--runs N]
(DIR made with -DKELSOR_BENCH=ON; PROGRAM e.g. another build's app/kelsor).
"""

import argparse
import os
import re
import signal
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / 'tests' / 'support'))

from xtest import Xvfb, display_range  # noqa: E402

from programs import (DISPLAYS, Probe, Session, program_environment,  # noqa: E402
                      resident_mib, start)

INSIDE = 'KELSOR_BENCH_PRIVATE_SESSION'


def in_private_session():
    with tempfile.TemporaryDirectory(prefix='kelsor-bench-a11y-') as home:
        env = {k: v for k, v in os.environ.items()
               if k not in ('DISPLAY', 'WAYLAND_DISPLAY', 'DBUS_SESSION_BUS_ADDRESS',
                            'AT_SPI_BUS_ADDRESS')}
        env.update({INSIDE: home, 'XDG_CONFIG_HOME': f'{home}/config',
                    'GSETTINGS_BACKEND': 'memory'})
        return subprocess.run(['dbus-run-session', '--', sys.executable, '-B',
                               str(Path(__file__).resolve()), *sys.argv[1:]], env=env).returncode


def gdbus(*args):
    return subprocess.run(['gdbus', 'call', '--session', *args], capture_output=True, text=True,
                          check=True).stdout


def measure(session, program):
    running = start(session, program)
    time.sleep(1.0)
    rss = resident_mib(running.pid)
    running.stop()
    return running.startup_ms, rss


def in_sessions(programs, probe, display, runtime, runs):
    """The figures of each session, printed as they come."""
    gdbus('--dest', 'org.a11y.Bus', '--object-path', '/org/a11y/bus',
          '--method', 'org.a11y.Bus.GetAddress')
    launcher = int(re.search(r'uint32 (\d+)', gdbus(
        '--dest', 'org.freedesktop.DBus', '--object-path', '/org/freedesktop/DBus',
        '--method', 'org.freedesktop.DBus.GetConnectionUnixProcessID', 'org.a11y.Bus')).group(1))
    plain = program_environment(display, runtime, runtime)
    bus = dict(plain, DBUS_SESSION_BUS_ADDRESS=os.environ['DBUS_SESSION_BUS_ADDRESS'])
    sessions = {'no session bus': plain,
                'accessibility bus, no screen reader': bus,
                'accessibility bridge on': dict(bus, QT_LINUX_ACCESSIBILITY_ALWAYS_ON='1')}
    try:
        for name, env in sessions.items():
            session = Session(env, probe)
            figures = {program: [] for program in programs}
            for round_number in range(runs + 1):
                order = list(programs) if round_number % 2 else list(programs)[::-1]
                for program in order:
                    measured = measure(session, programs[program])
                    if round_number:  # the first round warms the caches
                        figures[program].append(measured)
            startup = {p: statistics.median(f[0] for f in figures[p]) for p in programs}
            rss = {p: statistics.median(f[1] for f in figures[p]) for p in programs}
            print(f'{name}: start-up {startup["kelsor"]:.1f} ms, baseline '
                  f'{startup["baseline"]:.1f} ms '
                  f'(x{startup["kelsor"] / startup["baseline"]:.3f}); '
                  f'memory {rss["kelsor"]:.1f} MiB, baseline {rss["baseline"]:.1f} MiB '
                  f'(x{rss["kelsor"] / rss["baseline"]:.3f})', flush=True)
    finally:
        os.kill(launcher, signal.SIGTERM)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('--build', required=True, help='build folder made with KELSOR_BENCH=ON')
    parser.add_argument('--baseline', required=True, help='an earlier build of kelsor')
    parser.add_argument('--runs', type=int, default=10)
    args = parser.parse_args()
    if not os.environ.get(INSIDE):
        return in_private_session()

    build = Path(args.build).resolve()
    programs = {'kelsor': str(build / 'app' / 'kelsor'),
                'baseline': str(Path(args.baseline).resolve())}
    runtime = Path(os.environ[INSIDE]) / 'runtime'
    runtime.mkdir(mode=0o700)
    with Xvfb(display_range(DISPLAYS)) as xserver:
        probe = Probe(str(build / 'bench' / 'kelsor_probe'), xserver.display)
        try:
            in_sessions(programs, probe, xserver.display, runtime, args.runs)
        finally:
            probe.close()
    return 0


if __name__ == '__main__':
    sys.exit(main())
