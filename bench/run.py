#!/usr/bin/env python3
"""Measures kelsor against the baseline window, side by side on one X server.

Start-up, memory and idle CPU come from plain runs; frame times from a
program that draws the panel and the baseline offscreen; the click feedback from
runs in a mount namespace of their own where /dev/cdrom is a block device, so
that kelsor sends the door ioctl, which the kernel's syscall tracepoint
timestamps without stopping the program. The two programs take turns, run
after run, and every figure is printed next to the baseline's. Run through
scripts/bench, as root.

The measuring is bench/measure.py, the report bench/report.py; the X server
and the process tree come from the tests' support (tests/support/xtest.py).
"""

import argparse
import json
import os
import shutil
import subprocess
import sys
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / 'tests' / 'support'))

from xtest import CheckFailed, Xvfb, display_range  # noqa: E402

import measure  # noqa: E402
from door_tracing import TRACEFS  # noqa: E402
from programs import DISPLAYS  # noqa: E402
from report import report  # noqa: E402


def arguments():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument('--build', required=True, help='build folder made with KELSOR_BENCH=ON')
    parser.add_argument('--work', help='folder for caches, traces and logs')
    parser.add_argument('--display', help='X display number for Xvfb (default: a free one)')
    parser.add_argument('--quick', action='store_true', help='few runs, short idle')
    parser.add_argument('--smoke', action='store_true',
                        help='every figure once, none worth keeping: checks that it all runs')
    parser.add_argument('--output', help='also write the report to this file')
    parser.add_argument('--figures', help='also write the figures to this file, as JSON')
    parser.add_argument('--before', help='an earlier build folder (KELSOR_BENCH=ON) whose '
                        'kelsor and frame times are measured in the same run')
    return parser.parse_args()


def enter_private_mounts():
    """Runs the benchmark again in a mount namespace of its own, where the
    kernel's trace is mounted: the system's mounts stay as they were."""
    if not os.environ.get('KELSOR_BENCH_PRIVATE'):
        os.environ['KELSOR_BENCH_PRIVATE'] = '1'
        os.execvp('unshare', ['unshare', '--mount', '--propagation', 'private',
                              sys.executable, *sys.argv])
    if not (TRACEFS / 'instances').is_dir():
        subprocess.run(['mount', '-t', 'tracefs', 'kelsor-bench', str(TRACEFS)], check=True)


def run(args):
    repetitions = measure.SMOKE if args.smoke else measure.QUICK if args.quick else measure.FULL
    build = Path(args.build).resolve()
    work = Path(args.work or build / 'bench-work').resolve()
    work.mkdir(parents=True, exist_ok=True)
    displays = display_range(DISPLAYS)
    with Xvfb(display_range(args.display.lstrip(':')) if args.display else displays) as server:
        bench = measure.Bench(build, args.before and Path(args.before).resolve(), work,
                              server.display, displays, repetitions)
        try:
            return measure.measure(bench)
        finally:
            bench.close()


def main():
    args = arguments()
    if os.geteuid() != 0:
        sys.exit('bench: the click runs need root (a mount namespace with a drive of its own)')
    for tool in ('Xvfb', 'strace', 'unshare', 'losetup'):
        if not shutil.which(tool):
            sys.exit(f'bench: {tool} is missing (scripts/bench installs it)')
    enter_private_mounts()
    try:
        figures = run(args)
    except CheckFailed as failure:
        sys.exit(f'bench: {failure}')
    text = report(figures)
    print(text)
    if args.output:
        Path(args.output).write_text(text)
    if args.figures:
        Path(args.figures).write_text(json.dumps(figures, indent=1) + '\n')


if __name__ == '__main__':
    main()
