"""The door command seen from the kernel: when each door ioctl came (the
syscall tracepoint, which timestamps without stopping the program), and what
one door command calls (strace's log of every thread).
"""

import math
import os
import re
from pathlib import Path

DOOR_REQUESTS = {0x5309: 'CDROMEJECT', 0x5319: 'CDROMCLOSETRAY'}
# "kelsor-123 [001] ..... 4711.123456: sys_ioctl(fd: 9, cmd: 0x5319, arg: 0)", or in
# older kernels' words "sys_enter_ioctl: fd: 0x09, cmd: 0x5319, arg: 0x00"
TRACED_IOCTL = re.compile(r'\s(\d+\.\d+): sys_(?:enter_)?ioctl\W.*?cmd: (0x[0-9a-f]+)')
TRACEFS = Path('/sys/kernel/tracing')
# The door layer's worker sleeps on a futex between commands: in its trace,
# futex calls bound one command.
BOUNDARY_CALLS = {'futex'}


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


def ioctl_delays(releases, ioctls):
    """For each release, the delay to the first door ioctl after it and
    before the next release, or None."""
    delays = []
    bounds = releases + [math.inf]
    for index, released in enumerate(releases):
        after = [t for t, _ in ioctls if released <= t < bounds[index + 1]]
        delays.append((after[0] - released) * 1000 if after else None)
    return delays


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
