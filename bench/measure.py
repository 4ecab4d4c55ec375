"""The benchmark's measurements: kelsor and the baseline window taking turns,
run after run, on one X server (the 4K windows on servers of their own).
Every figure comes out as plain data (numbers, lists and dicts, JSON-ready)
for report.py. A part of the run is one entry of PARTS.
"""

import datetime
import math
import os
import platform
import signal
import subprocess
import sys
import time
from dataclasses import asdict, dataclass
from pathlib import Path

from clicks import CYLINDER_CENTRE, calibrate, timed_clicks
from door_tracing import DoorIoctlTrace, door_command_calls, ioctl_delays
from frame_times import frame_times
from programs import TICK, Probe, Session, cpu_ticks, program_environment, resident_mib, start
from stats import median
from xtest import Xvfb

# The window maximised on a 4K screen, and the same logical size at ratio 1:
# (logical width, height, device pixel ratio), on an Xvfb of LARGE_SCREEN.
LARGE_SCREEN = (3840, 2160)
LARGE_WINDOWS = ((1920, 1080, 2), (1920, 1080, 1))
HERE = Path(__file__).resolve().parent


@dataclass(frozen=True)
class Repetitions:
    name: str
    runs: int  # plain and click runs of each program
    clicks: int  # clicks on each program's small window, over its runs
    large_clicks: int  # clicks on each program's window at each 4K size
    idle_seconds: float
    frames: int  # frames of each size, over the rounds
    settle: float = 2.0


# As many 4K clicks as the small window's runs: with fewer, p99 is the slowest click alone.
FULL = Repetitions('full', runs=10, clicks=200, large_clicks=200, idle_seconds=30.0, frames=200)
QUICK = Repetitions('quick', runs=3, clicks=30, large_clicks=20, idle_seconds=3.0, frames=50)
# Every figure once, none worth keeping: for checking that the benchmark runs.
SMOKE = Repetitions('smoke', runs=1, clicks=2, large_clicks=4, idle_seconds=0.5, frames=10,
                    settle=0.5)


def log(message):
    print(message, file=sys.stderr, flush=True)


class Bench:
    """The programs of one benchmark run, their session and its work folder."""

    def __init__(self, build, before, work, display, large_displays, repetitions):
        self.repetitions = repetitions
        self.work = work
        runtime = work / 'runtime'
        runtime.mkdir(mode=0o700, exist_ok=True)
        self.program_log = open(work / 'programs.log', 'w')
        self.env = program_environment(display, runtime, os.environ.get('HOME', str(work)),
                                       XDG_CACHE_HOME=str(work / 'cache'))
        self.programs = {
            'kelsor': str(build / 'app' / 'kelsor'),
            'baseline': str(build / 'bench' / 'kelsor_baseline'),
        }
        self.probe_path = str(build / 'bench' / 'kelsor_probe')
        self.session = Session(self.env, Probe(self.probe_path, display), self.program_log)
        self.frametime = str(build / 'bench' / 'kelsor_frametime')
        # An earlier build of kelsor, measured in the same run for before and after.
        self.before = before and {'kelsor': str(before / 'app' / 'kelsor'),
                                  'frametime': str(before / 'bench' / 'kelsor_frametime')}
        self.large_displays = large_displays
        self.exit_codes = []
        self.loop = None

    def close(self):
        self.session.probe.close()
        self.program_log.close()

    def stop(self, name, running):
        code = running.stop()
        if name == 'kelsor':
            self.exit_codes.append(code)

    def order(self, round_number):
        names = ['kelsor', 'baseline']
        return names if round_number % 2 == 0 else names[::-1]

    def drive_wrapper(self):
        return ['unshare', '--mount', '--propagation', 'private',
                str(HERE / 'private-drive'), self.loop, str(self.work)]

    def warm_up(self):
        log('warming the file cache')
        for name, program in self.programs.items():
            self.stop(name, start(self.session, program))

    def plain_runs(self):
        """Start-up, then resident memory once settled, then idle CPU."""
        results = {name: {'startup': [], 'rss': [], 'idle': []} for name in self.programs}
        for round_number in range(self.repetitions.runs):
            for name in self.order(round_number):
                # The pointer rests over the cylinder from before the start on.
                self.session.probe.ask('move', 0, *CYLINDER_CENTRE)
                running = start(self.session, self.programs[name])
                time.sleep(self.repetitions.settle)
                rss = resident_mib(running.pid)
                ticks = cpu_ticks(running.pid)
                time.sleep(self.repetitions.idle_seconds)
                idle = cpu_ticks(running.pid) - ticks
                self.stop(name, running)
                results[name]['startup'].append(running.startup_ms)
                results[name]['rss'].append(rss)
                results[name]['idle'].append(idle)
                log(f'run {round_number + 1} {name}: start-up {running.startup_ms:.1f} ms, '
                    f'{rss:.1f} MiB, {idle} ticks idle')
        return results

    def feedback_run(self, name, clicks):
        """Clicks on the scene: for each, when the picture changed and, for
        kelsor, when its door ioctl came (in ms after the button's release)."""
        probe = self.session.probe
        running = start(self.session, self.programs[name], self.drive_wrapper())
        probe.ask('move', running.window, *CYLINDER_CENTRE)
        time.sleep(self.repetitions.settle)
        watched = calibrate(probe, running.window, self.work)
        trace = DoorIoctlTrace(running.pid) if name == 'kelsor' else None
        ticks = cpu_ticks(running.pid)
        try:
            timed = timed_clicks(probe, running.window, watched, clicks)
            ticks = cpu_ticks(running.pid) - ticks
        finally:
            ioctls = trace.stop() if trace else []
        self.stop(name, running)
        releases = [released for released, _ in timed]
        pictures = [picture for _, picture in timed]
        return pictures, ioctl_delays(releases, ioctls), [name for _, name in ioctls], ticks

    def feedback_runs(self):
        """Click to picture and to door ioctl, both programs taking turns."""
        per_run = max(1, math.ceil(self.repetitions.clicks / self.repetitions.runs))
        results = {name: {'picture': [], 'ioctl': [], 'after_picture': [], 'commands': [],
                          'ticks': 0, 'lost': 0}
                   for name in self.programs}
        for round_number in range(self.repetitions.runs):
            for name in self.order(round_number):
                pictures, ioctls, commands, ticks = self.feedback_run(name, per_run)
                result = results[name]
                result['ticks'] += ticks
                result['picture'] += [seen for seen in pictures if seen is not None]
                result['lost'] += sum(seen is None for seen in pictures)
                result['ioctl'] += [delay for delay in ioctls if delay is not None]
                result['after_picture'] += [delay - seen for seen, delay in zip(pictures, ioctls)
                                            if delay is not None and seen is not None]
                result['commands'] += commands
                log(f'feedback run {round_number + 1} {name}: '
                    f'median {median(result["picture"]):.2f} ms to picture')
        return results

    def door_system_calls(self):
        """Every system call of one door command, traced around one click."""
        probe = self.session.probe
        running = start(self.session, self.programs['kelsor'], self.drive_wrapper())
        probe.ask('move', running.window, *CYLINDER_CENTRE)
        trace = self.work / 'door-syscalls.log'
        strace = subprocess.Popen(['strace', '-f', '-ttt', '-p', str(running.pid),
                                   '-o', str(trace)], stderr=subprocess.DEVNULL)
        time.sleep(self.repetitions.settle)
        probe.ask('click', running.window, 0, 0, 0, 0)
        time.sleep(1.0)
        strace.send_signal(signal.SIGINT)
        strace.wait()
        self.stop('kelsor', running)
        return door_command_calls(trace)

    def frame_times(self, rounds=3):
        """The frame times of this build ('after') and the earlier one ('before')."""
        programs = {'after': self.frametime}
        if self.before:
            programs['before'] = self.before['frametime']
        frames = max(10, self.repetitions.frames // rounds)
        return {'per_round': frames, **frame_times(programs, self.env, frames, rounds)}

    def large_window_runs(self):
        """Click to new picture on a 4K screen, the window at 1920x1080 logical
        pixels at ratios 2 and 1: kelsor, the earlier kelsor and the baseline
        taking turns, each on a fresh X server of that size."""
        programs = dict(self.programs)
        if self.before:
            programs['kelsor before'] = self.before['kelsor']
        results = []
        clicks = self.repetitions.large_clicks
        for width, height, scale in LARGE_WINDOWS:
            pictures = {name: [] for name in programs}
            with Xvfb(self.large_displays, *LARGE_SCREEN) as server:
                session = Session(dict(self.env, DISPLAY=server.display,
                                       QT_SCALE_FACTOR=str(scale)),
                                  Probe(self.probe_path, server.display), self.program_log)
                try:
                    for round_number in range(2):
                        names = list(programs) if round_number % 2 == 0 else list(programs)[::-1]
                        for name in names:
                            seen = self.large_window_run(session, programs[name], width * scale,
                                                         height * scale, scale, clicks // 2)
                            pictures[name] += seen
                            log(f'large window {width}x{height} at {scale}, {name}: median '
                                f'{median([p for p in seen if p is not None]):.2f} ms')
                finally:
                    session.probe.close()
            results.append({'window': [width, height, scale], 'programs': pictures})
        return results

    def large_window_run(self, session, program, width, height, scale, clicks):
        running = start(session, program, self.drive_wrapper())
        session.probe.ask('resize', running.window, width, height)
        session.probe.ask('move', running.window, width // 2, height // 2)
        time.sleep(self.repetitions.settle)
        watched = calibrate(session.probe, running.window, self.work, scale=scale,
                            step=8 * scale)
        timed = timed_clicks(session.probe, running.window, watched, clicks)
        running.stop()
        return [picture for _, picture in timed]


# The parts of a run, in the order they run; each gives the figures of its name.
PARTS = {
    'plain': Bench.plain_runs,
    'frames': Bench.frame_times,
    'feedback': Bench.feedback_runs,
    'door_calls': Bench.door_system_calls,
    'large': Bench.large_window_runs,
}


def measure(bench):
    """The figures of each part, with the run's circumstances under 'run'."""
    # Other work on the machine shows in every figure: say how much there was.
    load_before = os.getloadavg()[0]
    bench.loop = subprocess.run(['losetup', '--find'], capture_output=True, text=True,
                                check=True).stdout.strip()
    bench.warm_up()
    figures = {name: part(bench) for name, part in PARTS.items()}
    figures['exit_codes'] = bench.exit_codes
    figures['run'] = {
        'finished': datetime.datetime.now(datetime.timezone.utc).isoformat(timespec='minutes'),
        'machine': machine(),
        'load': [load_before, os.getloadavg()[0]],
        'repetitions': asdict(bench.repetitions),
        'tick': TICK,
        'large_screen': list(LARGE_SCREEN),
    }
    return figures


def machine():
    model = next((line.split(':', 1)[1].strip()
                  for line in Path('/proc/cpuinfo').read_text().splitlines()
                  if line.startswith('model name')), platform.machine())

    def version(package):
        return subprocess.run(['dpkg-query', '-W', '-f=${Version}', package],
                              capture_output=True, text=True).stdout or '?'

    return (f'{os.cpu_count()} cores, {model}; Linux {platform.release()}; '
            f'Qt {version("libqt6core6")}, Mesa {version("libgl1-mesa-dri")} (llvmpipe), '
            f'Xvfb {version("xvfb")}')
