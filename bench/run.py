#!/usr/bin/env python3
"""Measures kelsor against the baseline window, side by side on one X server.

Start-up, memory and idle CPU come from plain runs; frame times from a
program that draws the panel and the baseline offscreen; the click feedback from
runs in a mount namespace of their own where /dev/cdrom is a block device, so
that kelsor sends the door ioctl, which the kernel's syscall tracepoint
timestamps without stopping the program. The two programs take turns, run
after run, and every figure is printed next to the baseline's. Run through
scripts/bench, as root.
"""

import argparse
import datetime
import math
import os
import platform
import re
import shutil
import signal
import statistics
import subprocess
import sys
import time
from pathlib import Path

BACKGROUND = 'e1e1d9'
BACKGROUND_PIXEL = (5, 5)
CYLINDER_CENTRE = (193, 130)
# The captions, (x, y, width, height): the click's picture is watched outside
# them, on the scene.
CAPTIONS = ((168, 128, 50, 15), (104, 200, 200, 25))
# Longer than Qt's double-click interval (400 ms): each click is a click.
CLICK_GAP = 0.6
TICK = os.sysconf('SC_CLK_TCK')
# Window sizes for the frame times: (width, height, device pixel ratio).
FRAME_SIZES = ((386, 261, 1), (386, 261, 2), (1920, 1080, 1), (1920, 1080, 2))
# The window maximised on a 4K screen, and the same logical size at ratio 1:
# (logical width, height, device pixel ratio), on an Xvfb of LARGE_SCREEN.
LARGE_SCREEN = (3840, 2160)
LARGE_WINDOWS = ((1920, 1080, 2), (1920, 1080, 1))
DOOR_REQUESTS = {0x5309: 'CDROMEJECT', 0x5319: 'CDROMCLOSETRAY'}
# "kelsor-123 [001] ..... 4711.123456: sys_ioctl(fd: 9, cmd: 0x5319, arg: 0)", or in
# older kernels' words "sys_enter_ioctl: fd: 0x09, cmd: 0x5319, arg: 0x00"
TRACED_IOCTL = re.compile(r'\s(\d+\.\d+): sys_(?:enter_)?ioctl\W.*?cmd: (0x[0-9a-f]+)')
TRACEFS = Path('/sys/kernel/tracing')
HERE = Path(__file__).resolve().parent


def log(message):
    print(message, file=sys.stderr, flush=True)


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


class XServer:
    def __init__(self, display, size=(1024, 768)):
        self.display = display
        number = display.lstrip(':')
        self.process = subprocess.Popen(
            ['Xvfb', display, '-screen', '0', f'{size[0]}x{size[1]}x24', '-nolisten', 'tcp'],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        socket = Path(f'/tmp/.X11-unix/X{number}')
        for _ in range(100):
            if socket.exists() or self.process.poll() is not None:
                break
            time.sleep(0.05)
        if not socket.exists() or self.process.poll() is not None:
            sys.exit(f'bench: cannot start Xvfb on {display}')

    def stop(self):
        self.process.terminate()
        self.process.wait()


def free_display():
    for number in list(range(40, 60)) + list(range(90, 200)):
        if not Path(f'/tmp/.X{number}-lock').exists() and \
                not Path(f'/tmp/.X11-unix/X{number}').exists():
            return f':{number}'
    sys.exit('bench: no free X display number')


class DoorIoctlTrace:
    """The door ioctls of one process, timestamped by the kernel on entry
    (CLOCK_MONOTONIC), in a trace instance of the benchmark's own."""

    def __init__(self, pid):
        self.instance = TRACEFS / 'instances' / f'kelsor-bench-{os.getpid()}'
        self.instance.mkdir()
        event = self.instance / 'events' / 'syscalls' / 'sys_enter_ioctl'
        (self.instance / 'trace_clock').write_text('mono')
        # Every thread of the program: the door commands run on the door
        # layer's worker, made at the first click, and threads made later
        # (the renderer's) are followed too.
        tasks = ' '.join(task.name for task in Path(f'/proc/{pid}/task').iterdir())
        (self.instance / 'set_event_pid').write_text(tasks)
        (self.instance / 'options' / 'event-fork').write_text('1')
        (event / 'filter').write_text(
            ' || '.join(f'cmd == {request:#x}' for request in DOOR_REQUESTS))
        (event / 'enable').write_text('1')
        self.event = event

    def stop(self):
        """The ioctls seen, as (seconds, request name)."""
        self.event.joinpath('enable').write_text('0')
        text = (self.instance / 'trace').read_text()
        self.instance.rmdir()
        ioctls = []
        for match in TRACED_IOCTL.finditer(text):
            ioctls.append((float(match.group(1)), DOOR_REQUESTS.get(int(match.group(2), 16), '?')))
        return ioctls


class Running:
    """A started program: the process we wait for, and the program's own pid."""

    def __init__(self, process, pid, window, startup_ms):
        self.process = process
        self.pid = pid
        self.window = window
        self.startup_ms = startup_ms

    def stop(self):
        os.kill(self.pid, signal.SIGTERM)
        try:
            return self.process.wait(timeout=20)
        except subprocess.TimeoutExpired:
            os.kill(self.pid, signal.SIGKILL)
            self.process.wait()
            return 'hung'


def descendant(root, executable, timeout=10.0):
    """The pid of the process running `executable` below `root`."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        for entry in Path('/proc').iterdir():
            if not entry.name.isdigit():
                continue
            try:
                if os.readlink(entry / 'exe') != executable:
                    continue
                pid = int(entry.name)
                while pid > 1:
                    if pid == root:
                        return int(entry.name)
                    pid = int((Path('/proc') / str(pid) / 'stat').read_text()
                              .rsplit(')', 1)[1].split()[1])
            except (OSError, ValueError, IndexError):
                continue
        time.sleep(0.01)
    sys.exit(f'bench: {executable} did not start')


def start(bench, program, wrapper=()):
    """Starts `program`; returns once its first frame is on screen."""
    started = time.monotonic_ns()
    process = subprocess.Popen([*wrapper, program], env=bench.env, stdin=subprocess.DEVNULL,
                               stdout=bench.program_log, stderr=bench.program_log)
    pid = descendant(process.pid, program) if wrapper else process.pid
    answer = bench.probe.ask('find', pid, 30000, *BACKGROUND_PIXEL, BACKGROUND)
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


def read_ppm(path):
    data = Path(path).read_bytes()
    header = data.split(b'\n', 3)
    width, height = (int(v) for v in header[1].split())
    return width, height, header[3]


def watch_pixel(before, after, back, scale=1, step=1):
    """A pixel of the scene that a click changes and the next click changes
    back: the one that changes most, nearest the centre among equals. Every
    `step`th pixel is looked at; the captions lie at `scale` times their place."""
    width, height, a = before
    _, _, b = after
    _, _, c = back
    captions = [tuple(v * scale for v in caption) for caption in CAPTIONS]
    centre = (width // 2, height // 2) if step > 1 else CYLINDER_CENTRE
    best = None
    for y in range(0, height, step):
        for x in range(0, width, step):
            i = 3 * (y * width + x)
            if any(cx <= x < cx + cw and cy <= y < cy + ch for cx, cy, cw, ch in captions):
                continue
            if a[i:i + 3] == b[i:i + 3] or a[i:i + 3] != c[i:i + 3]:
                continue
            change = sum(abs(a[i + k] - b[i + k]) for k in range(3))
            distance = (x - centre[0]) ** 2 + (y - centre[1]) ** 2
            if best is None or (change, -distance) > best[0]:
                best = ((change, -distance), (x, y), a[i:i + 3].hex(), b[i:i + 3].hex())
    return best and best[1:]


class Bench:
    def __init__(self, args):
        self.args = args
        self.work = Path(args.work).resolve()
        self.work.mkdir(parents=True, exist_ok=True)
        runtime = self.work / 'runtime'
        runtime.mkdir(mode=0o700, exist_ok=True)
        self.env = {
            'PATH': os.environ.get('PATH', '/usr/bin:/bin'),
            'HOME': os.environ.get('HOME', str(self.work)),
            'LANG': 'C.UTF-8',
            'DISPLAY': args.display,
            'QT_QPA_PLATFORM': 'xcb',
            'XDG_RUNTIME_DIR': str(runtime),
            'XDG_CACHE_HOME': str(self.work / 'cache'),
        }
        self.program_log = open(self.work / 'programs.log', 'w')
        build = Path(args.build).resolve()
        self.programs = {
            'kelsor': str(build / 'app' / 'kelsor'),
            'baseline': str(build / 'bench' / 'kelsor_baseline'),
        }
        self.probe_path = str(build / 'bench' / 'kelsor_probe')
        self.probe = Probe(self.probe_path, args.display)
        self.frametime = str(build / 'bench' / 'kelsor_frametime')
        # An earlier build of kelsor, measured in the same run for before and after.
        before = Path(args.before).resolve() if args.before else None
        self.before = before and {'kelsor': str(before / 'app' / 'kelsor'),
                                  'frametime': str(before / 'bench' / 'kelsor_frametime')}
        self.exit_codes = []

    def stop(self, name, running):
        code = running.stop()
        if name == 'kelsor':
            self.exit_codes.append(code)

    def order(self, round_number):
        names = ['kelsor', 'baseline']
        return names if round_number % 2 == 0 else names[::-1]

    def warm_up(self):
        log('warming the file cache')
        for name, program in self.programs.items():
            self.stop(name, start(self, program))

    def plain_runs(self):
        """Start-up, then resident memory once settled, then idle CPU."""
        results = {name: {'startup': [], 'rss': [], 'idle': []} for name in self.programs}
        for round_number in range(self.args.runs):
            for name in self.order(round_number):
                # The pointer rests over the cylinder from before the start on.
                self.probe.ask('move', 0, *CYLINDER_CENTRE)
                running = start(self, self.programs[name])
                time.sleep(self.args.settle)
                rss = resident_mib(running.pid)
                ticks = cpu_ticks(running.pid)
                time.sleep(self.args.idle_seconds)
                idle = cpu_ticks(running.pid) - ticks
                self.stop(name, running)
                results[name]['startup'].append(running.startup_ms)
                results[name]['rss'].append(rss)
                results[name]['idle'].append(idle)
                log(f'run {round_number + 1} {name}: start-up {running.startup_ms:.1f} ms, '
                    f'{rss:.1f} MiB, {idle} ticks idle')
        return results

    def drive_wrapper(self):
        return ['unshare', '--mount', '--propagation', 'private',
                str(HERE / 'private-drive'), self.loop, str(self.work)]

    def calibrate(self, running, scale=1, step=1):
        shots = []
        for index in range(3):
            if index:
                self.probe.ask('click', running.window, 0, 0, 0, 0)
                time.sleep(CLICK_GAP)
            path = self.work / f'shot{index}.ppm'
            self.probe.ask('image', running.window, path)
            shots.append(read_ppm(path))
        found = watch_pixel(*shots, scale=scale, step=step)
        if not found:
            sys.exit('bench: a click changes nothing in the scene')
        return found

    def feedback_run(self, name, clicks):
        """Clicks on the scene: for each, when the picture changed and, for
        kelsor, when its door ioctl came (in ms after the button's release)."""
        running = start(self, self.programs[name], self.drive_wrapper())
        self.probe.ask('move', running.window, *CYLINDER_CENTRE)
        time.sleep(self.args.settle)
        (x, y), first, second = self.calibrate(running)
        trace = DoorIoctlTrace(running.pid) if name == 'kelsor' else None
        releases, pictures = [], []
        ticks = cpu_ticks(running.pid)
        try:
            for index in range(clicks):
                time.sleep(CLICK_GAP)
                colour = second if index % 2 == 0 else first
                answer = self.probe.ask('click', running.window, x, y, colour, 2000)
                releases.append(int(answer[1]) / 1e9)
                pictures.append((int(answer[2]) / 1e9 - releases[-1]) * 1000
                                if answer[0] == 'ok' else None)
            ticks = cpu_ticks(running.pid) - ticks
        finally:
            ioctls = trace.stop() if trace else []
        self.stop(name, running)
        return pictures, ioctl_delays(releases, ioctls), [name for _, name in ioctls], ticks

    def feedback_runs(self):
        """Click to picture and to door ioctl, both programs taking turns."""
        per_run = max(1, math.ceil(self.args.clicks / self.args.runs))
        results = {name: {'picture': [], 'ioctl': [], 'after_picture': [], 'commands': [],
                          'ticks': 0, 'lost': 0}
                   for name in self.programs}
        for round_number in range(self.args.runs):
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
        running = start(self, self.programs['kelsor'], self.drive_wrapper())
        self.probe.ask('move', running.window, *CYLINDER_CENTRE)
        trace = self.work / 'door-syscalls.log'
        strace = subprocess.Popen(['strace', '-f', '-ttt', '-p', str(running.pid),
                                   '-o', str(trace)], stderr=subprocess.DEVNULL)
        time.sleep(self.args.settle)
        self.probe.ask('click', running.window, 0, 0, 0, 0)
        time.sleep(1.0)
        strace.send_signal(signal.SIGINT)
        strace.wait()
        self.stop('kelsor', running)
        return door_command_calls(trace)

    def frame_times(self, program=None, rounds=3):
        """Per size: the scene alone, the panel window and the baseline window,
        each as (median, p99) in ms, then the scene drawn into a kept image
        (nan where the program does not measure it). Each size is measured
        `rounds` times, this build and the earlier one taking turns; the
        figures are the medians of the rounds."""
        programs = [('after', self.frametime)]
        if self.before:
            programs.append(('before', self.before['frametime']))
        rows = {name: [] for name, _ in programs}
        frames = max(10, self.args.frames // rounds)
        for width, height, scale in FRAME_SIZES:
            env = dict(self.env, QT_SCALE_FACTOR=str(scale))
            runs = {name: [] for name, _ in programs}
            for round_number in range(rounds):
                for name, program in (programs if round_number % 2 == 0 else programs[::-1]):
                    line = subprocess.run([program, str(width), str(height), str(frames)],
                                          env=env, capture_output=True, text=True,
                                          check=True).stdout.split()
                    # "WxH ratio R: scene M P window M P baseline M P [in-place M P]"
                    fields = [4, 5, 7, 8, 10, 11, 13, 14]
                    runs[name].append([float(line[i]) if i < len(line) else math.nan
                                       for i in fields])
                    log(f'frame times {name} {width}x{height} at {scale}: {" ".join(line[3:])}')
            for name in runs:
                rows[name].append(((width, height, scale),
                                   [statistics.median(column) for column in zip(*runs[name])]))
        return rows

    def large_window_runs(self):
        """Click to new picture on a 4K screen, the window at 1920x1080 logical
        pixels at ratios 2 and 1: kelsor, the earlier kelsor and the baseline
        taking turns, each on a fresh X server of that size."""
        programs = dict(self.programs)
        if self.before:
            programs['kelsor before'] = self.before['kelsor']
        results = {}
        # As many clicks as the small window's runs: with fewer, p99 is the
        # slowest click alone.
        clicks = 20 if self.args.quick else self.args.clicks
        for width, height, scale in LARGE_WINDOWS:
            display = free_display()
            server = XServer(display, LARGE_SCREEN)
            probe = Probe(self.probe_path, display)
            saved = self.env, self.probe
            self.env = dict(self.env, DISPLAY=display, QT_SCALE_FACTOR=str(scale))
            self.probe = probe
            try:
                for round_number in range(2):
                    names = list(programs) if round_number % 2 == 0 else list(programs)[::-1]
                    for name in names:
                        pictures = self.large_window_run(programs[name], width * scale,
                                                         height * scale, scale, clicks // 2)
                        results.setdefault((width, height, scale), {}).setdefault(
                            name, []).extend(pictures)
                        log(f'large window {width}x{height} at {scale}, {name}: median '
                            f'{median([p for p in pictures if p is not None]):.2f} ms')
            finally:
                probe.close()
                self.env, self.probe = saved
                server.stop()
        return results

    def large_window_run(self, program, width, height, scale, clicks):
        running = start(self, program, self.drive_wrapper())
        self.probe.ask('resize', running.window, width, height)
        self.probe.ask('move', running.window, width // 2, height // 2)
        time.sleep(self.args.settle)
        (x, y), first, second = self.calibrate(running, scale=scale, step=8 * scale)
        pictures = []
        for index in range(clicks):
            time.sleep(CLICK_GAP)
            colour = second if index % 2 == 0 else first
            answer = self.probe.ask('click', running.window, x, y, colour, 2000)
            pictures.append((int(answer[2]) - int(answer[1])) / 1e6 if answer[0] == 'ok' else None)
        running.stop()
        return pictures

    def run(self):
        self.loop = subprocess.run(['losetup', '--find'], capture_output=True, text=True,
                                   check=True).stdout.strip()
        self.warm_up()
        plain = self.plain_runs()
        frames = self.frame_times()
        feedback = self.feedback_runs()
        calls = self.door_system_calls()
        large = self.large_window_runs()
        return plain, frames, feedback, calls, large


def ioctl_delays(releases, ioctls):
    """For each release, the delay to the first door ioctl after it and
    before the next release, or None."""
    delays = []
    bounds = releases + [math.inf]
    for index, released in enumerate(releases):
        after = [t for t, _ in ioctls if released <= t < bounds[index + 1]]
        delays.append((after[0] - released) * 1000 if after else None)
    return delays


# The door layer's worker sleeps on a futex between commands: in its trace,
# futex calls bound one command.
BOUNDARY_CALLS = {'futex'}


def thread_calls(trace, tid):
    """The thread's calls in order, each on one line again where strace split it."""
    calls = []
    pending = None
    for line in Path(trace).read_text().splitlines():
        fields = line.split(None, 2)
        if len(fields) < 3 or fields[0] != str(tid):
            continue
        call = fields[2]
        if call.endswith('<unfinished ...>'):
            pending = call[:-len('<unfinished ...>')].rstrip()
        elif call.startswith('<... ') and pending is not None:
            calls.append(pending + ' ' + call.split('resumed>', 1)[1].lstrip())
            pending = None
        else:
            calls.append(call)
    return calls


def door_command_calls(trace):
    """The calls of the thread that opened the drive, from its waking to its
    next sleep."""
    opener = None
    for line in Path(trace).read_text().splitlines():
        fields = line.split(None, 2)
        if len(fields) == 3 and '"/dev/cdrom"' in fields[2] and 'open' in fields[2]:
            opener = fields[0]
            break
    if opener is None:
        return None
    main = thread_calls(trace, opener)
    opened = next((i for i, call in enumerate(main) if '"/dev/cdrom"' in call and 'open' in call),
                  None)
    if opened is None:
        return None
    first = opened
    while first > 0 and call_name(main[first - 1]) not in BOUNDARY_CALLS:
        first -= 1
    last = opened
    while last + 1 < len(main) and call_name(main[last + 1]) not in BOUNDARY_CALLS:
        last += 1
    return main[first:last + 1]


def call_name(call):
    return call.split('(', 1)[0]


def median(values):
    return statistics.median(values) if values else math.nan


def p99(values):
    if not values:
        return math.nan
    ordered = sorted(values)
    return ordered[math.ceil(0.99 * len(ordered)) - 1]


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


def verdict(met):
    return 'met' if met else '**missed**'


def device_pixels(width, height, scale):
    return round(width * scale) * round(height * scale)


def frame_rows(frames):
    """The frame-time table: this build, and the earlier one where measured."""
    lines = [
        '| Size (logical, device pixel ratio) | build | scene | scene, ns per device pixel | '
        'scene into a kept image | kelsor window | baseline window | window against baseline |',
        '|---|---|---|---|---|---|---|---|',
    ]
    for name in ('before', 'after'):
        for (w, h, r), f in frames.get(name, []):
            pixels = device_pixels(w, h, r)
            kept = '–' if math.isnan(f[6]) else f'{f[6]:.2f} / {f[7]:.2f}'
            lines.append(f'| {w}×{h}, {r} | {name} | {f[0]:.2f} / {f[1]:.2f} | '
                         f'{f[0] * 1e6 / pixels:.2f} | {kept} | {f[2]:.2f} / {f[3]:.2f} | '
                         f'{f[4]:.2f} / {f[5]:.2f} | {f[2] / f[4]:.1f}× |')
    return lines


def large_rows(large):
    lines = [
        '| Window (logical, device pixel ratio) | program | clicks | median | p99 | '
        'p99 against baseline |',
        '|---|---|---|---|---|---|',
    ]
    for (w, h, r), programs in large.items():
        base = [p for p in programs.get('baseline', []) if p is not None]
        for name, pictures in programs.items():
            seen = [p for p in pictures if p is not None]
            lost = len(pictures) - len(seen)
            against = (f'{p99(seen) - p99(base):+.2f} ms, {p99(seen) / p99(base):.2f}×'
                       if name != 'baseline' and seen and base else '')
            lines.append(f'| {w}×{h}, {r} | {name} | {len(seen)}'
                         f'{f" ({lost} without a picture)" if lost else ""} | '
                         f'{median(seen):.2f} ms | {p99(seen):.2f} ms | {against} |')
    return lines


def report(args, plain, frames, feedback, calls, large, exit_codes):
    k, b = plain['kelsor'], plain['baseline']
    kf, bf = feedback['kelsor'], feedback['baseline']
    startup_ratio = median(k['startup']) / median(b['startup'])
    rss_extra = median(k['rss']) - median(b['rss'])
    picture_ratio = median(kf['picture']) / median(bf['picture'])
    door_names = [call_name(call) for call in calls or []]
    door_ioctl = any(call_name(call) == 'ioctl' and ('CDROMCLOSETRAY' in call or
                                                    'CDROMEJECT' in call) for call in calls or [])
    commands = kf['commands']
    alternate = all(a != b for a, b in zip(commands, commands[1:])) and commands[:1] == [
        'CDROMCLOSETRAY']
    now = datetime.datetime.now(datetime.timezone.utc)
    lines = [
        f'## {now:%Y-%m-%d %H:%M} UTC{" (quick)" if args.quick else ""}',
        '',
        f'Machine: {machine()}. Load average (1 min) {args.load[0]:.2f} at the start, '
        f'{args.load[1]:.2f} at the end.',
        f'Runs: {args.runs} of each program, taking turns; idle measured over '
        f'{args.idle_seconds:g} s after {args.settle:g} s settling; '
        f'{len(kf["picture"])} + {len(bf["picture"])} clicks measured.',
        '',
        '| Measure | kelsor | baseline | kelsor against baseline | Target | |',
        '|---|---|---|---|---|---|',
        f'| Start-up to first frame (median) | {median(k["startup"]):.1f} ms | '
        f'{median(b["startup"]):.1f} ms | {startup_ratio:.2f}× | ≤ 1.15× | '
        f'{verdict(startup_ratio <= 1.15)} |',
        f'| Resident memory when idle (median) | {median(k["rss"]):.1f} MiB | '
        f'{median(b["rss"]):.1f} MiB | {rss_extra:+.1f} MiB | ≤ +5 MiB | '
        f'{verdict(rss_extra <= 5)} |',
        f'| CPU when idle, {args.idle_seconds:g} s (ticks of 1/{TICK} s, max of runs) | '
        f'{max(k["idle"])} | {max(b["idle"])} | | 0 | {verdict(max(k["idle"]) == 0)} |',
        f'| Click to new picture, median | {median(kf["picture"]):.2f} ms | '
        f'{median(bf["picture"]):.2f} ms | {picture_ratio:.2f}× | | |',
        f'| Click to new picture, p99 | {p99(kf["picture"]):.2f} ms | '
        f'{p99(bf["picture"]):.2f} ms | | ≤ 16 ms | {verdict(p99(kf["picture"]) <= 16)} |',
        f'| Click to door ioctl, median | {median(kf["ioctl"]):.2f} ms | – | | | |',
        f'| Click to door ioctl, p99 | {p99(kf["ioctl"]):.2f} ms | – | | ≤ 20 ms | '
        f'{verdict(p99(kf["ioctl"]) <= 20)} |',
        f'| New picture to door ioctl, same clicks, median / max | '
        f'{median(kf["after_picture"]):.2f} / '
        f'{max(kf["after_picture"], default=math.nan):.2f} ms '
        f'| – | | | |',
        f'| CPU per click (ticks over all clicks / clicks) | '
        f'{kf["ticks"] / max(1, len(kf["picture"])):.2f} | '
        f'{bf["ticks"] / max(1, len(bf["picture"])):.2f} | | | |',
        f'| System calls of one door command | {len(door_names)}: '
        f'{", ".join(door_names) or "none seen"} | – | | lookup, open, fstat, ioctl, close | '
        f'{verdict(door_ioctl)} |',
        '',
        f'Frame times, offscreen, ms, median / p99 of {max(10, args.frames // 3)} frames, the '
        'median of 3 rounds taking turns (the scene alone, as a new image; the scene drawn '
        'into a kept image, as the window now draws it; the whole window repainted with the '
        'scene changed, as after a click; the baseline window repainted). "before" is the '
        'earlier build given with --before, measured in the same run:',
        '',
        *frame_rows(frames),
        '',
        f'On screen: Xvfb at {LARGE_SCREEN[0]}×{LARGE_SCREEN[1]}, the window resized to '
        '1920×1080 logical pixels; click to new picture (the baseline\'s slab grows with its '
        'window):',
        '',
        *large_rows(large),
        '',
        f'Door ioctls seen: {len(commands)} for {len(kf["picture"]) + kf["lost"]} clicks, '
        f'{"alternating close/open from a close" if alternate else "NOT alternating"}. '
        f'Clicks without a new picture within 2 s: kelsor {kf["lost"]}, '
        f'baseline {bf["lost"]}. kelsor exit codes after SIGTERM: '
        f'{sorted(set(map(str, exit_codes)))}.',
        '',
        'The door command, as traced (every thread; the calls of the thread that opened the '
        'drive, from its waking to its next wait):',
        '',
        '```',
        *(calls or ['(no open of /dev/cdrom seen)']),
        '```',
        '',
        'Per run: start-up ms kelsor '
        f'{[round(v, 1) for v in k["startup"]]}, baseline {[round(v, 1) for v in b["startup"]]}; '
        f'RSS MiB kelsor {[round(v, 1) for v in k["rss"]]}, '
        f'baseline {[round(v, 1) for v in b["rss"]]}; idle ticks kelsor {k["idle"]}, '
        f'baseline {b["idle"]}.',
    ]
    return '\n'.join(lines) + '\n'


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument('--build', required=True, help='build folder made with KELSOR_BENCH=ON')
    parser.add_argument('--work', help='folder for caches, traces and logs')
    parser.add_argument('--display', help='X display number for Xvfb (default: a free one)')
    parser.add_argument('--quick', action='store_true', help='few runs, short idle')
    parser.add_argument('--output', help='also write the report to this file')
    parser.add_argument('--before', help='an earlier build folder (KELSOR_BENCH=ON) whose '
                        'kelsor and frame times are measured in the same run')
    args = parser.parse_args()
    args.runs = 3 if args.quick else 10
    args.clicks = 30 if args.quick else 200
    args.idle_seconds = 3.0 if args.quick else 30.0
    args.frames = 50 if args.quick else 200
    args.settle = 2.0
    args.work = args.work or str(Path(args.build) / 'bench-work')
    args.display = args.display or free_display()
    if os.geteuid() != 0:
        sys.exit('bench: the click runs need root (a mount namespace with a drive of its own)')
    for tool in ('Xvfb', 'strace', 'unshare', 'losetup'):
        if not shutil.which(tool):
            sys.exit(f'bench: {tool} is missing (scripts/bench installs it)')
    # The kernel's trace is mounted in a mount namespace of the benchmark's
    # own, which ends with it: the system's mounts stay as they were.
    if not os.environ.get('KELSOR_BENCH_PRIVATE'):
        os.environ['KELSOR_BENCH_PRIVATE'] = '1'
        os.execvp('unshare', ['unshare', '--mount', '--propagation', 'private',
                              sys.executable, *sys.argv])
    if not (TRACEFS / 'instances').is_dir():
        subprocess.run(['mount', '-t', 'tracefs', 'kelsor-bench', str(TRACEFS)], check=True)

    server = XServer(args.display)
    bench = Bench(args)
    # Other work on the machine shows in every figure: say how much there was.
    load_before = os.getloadavg()[0]
    try:
        plain, frames, feedback, calls, large = bench.run()
    finally:
        bench.probe.close()
        server.stop()
    args.load = (load_before, os.getloadavg()[0])
    text = report(args, plain, frames, feedback, calls, large, bench.exit_codes)
    print(text)
    if args.output:
        Path(args.output).write_text(text)


if __name__ == '__main__':
    main()
