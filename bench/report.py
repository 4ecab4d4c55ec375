"""The benchmark's figures (measure.py) as the Markdown of bench/RESULTS.md:
a section for each part that was measured, every figure next to the
baseline's and its target.
"""

import datetime
import math

from door_tracing import call_name
from stats import median, p99


def verdict(met):
    return 'met' if met else '**missed**'


def device_pixels(width, height, scale):
    return round(width * scale) * round(height * scale)


def heading(figures):
    """When, on what, and how many runs and clicks."""
    run = figures['run']
    repetitions = run['repetitions']
    finished = datetime.datetime.fromisoformat(run['finished'])
    kind = '' if repetitions['name'] == 'full' else f' ({repetitions["name"]})'
    lines = [
        f'## {finished:%Y-%m-%d %H:%M} UTC{kind}',
        '',
        f'Machine: {run["machine"]}. Load average (1 min) {run["load"][0]:.2f} at the start, '
        f'{run["load"][1]:.2f} at the end.',
    ]
    if 'plain' in figures and 'feedback' in figures:
        kf, bf = figures['feedback']['kelsor'], figures['feedback']['baseline']
        lines.append(f'Runs: {repetitions["runs"]} of each program, taking turns; idle measured '
                     f'over {repetitions["idle_seconds"]:g} s after {repetitions["settle"]:g} s '
                     f'settling; {len(kf["picture"])} + {len(bf["picture"])} clicks measured.')
    return lines


def summary(figures):
    """Start-up, memory, idle CPU, the click's feedback and the door command."""
    run = figures['run']
    idle_seconds = run['repetitions']['idle_seconds']
    k, b = figures['plain']['kelsor'], figures['plain']['baseline']
    kf, bf = figures['feedback']['kelsor'], figures['feedback']['baseline']
    calls = figures['door_calls'] or []
    startup_ratio = median(k['startup']) / median(b['startup'])
    rss_extra = median(k['rss']) - median(b['rss'])
    picture_ratio = median(kf['picture']) / median(bf['picture'])
    door_names = [call_name(call) for call in calls]
    door_ioctl = any(call_name(call) == 'ioctl' and ('CDROMCLOSETRAY' in call or
                                                    'CDROMEJECT' in call) for call in calls)
    return [
        '| Measure | kelsor | baseline | kelsor against baseline | Target | |',
        '|---|---|---|---|---|---|',
        f'| Start-up to first frame (median) | {median(k["startup"]):.1f} ms | '
        f'{median(b["startup"]):.1f} ms | {startup_ratio:.2f}× | ≤ 1.15× | '
        f'{verdict(startup_ratio <= 1.15)} |',
        f'| Resident memory when idle (median) | {median(k["rss"]):.1f} MiB | '
        f'{median(b["rss"]):.1f} MiB | {rss_extra:+.1f} MiB | ≤ +5 MiB | '
        f'{verdict(rss_extra <= 5)} |',
        f'| CPU when idle, {idle_seconds:g} s (ticks of 1/{run["tick"]} s, max of runs) | '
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
    ]


def frame_section(figures):
    """The frame-time table: this build, and the earlier one where measured."""
    frames = figures['frames']
    lines = [
        f'Frame times, offscreen, ms, median / p99 of {frames["per_round"]} frames, the '
        'median of 3 rounds taking turns (the scene alone, as a new image; the scene drawn '
        'into a kept image, as the window now draws it; the whole window repainted with the '
        'scene changed, as after a click; the baseline window repainted). "before" is the '
        'earlier build given with --before, measured in the same run:',
        '',
        '| Size (logical, device pixel ratio) | build | scene | scene, ns per device pixel | '
        'scene into a kept image | kelsor window | baseline window | window against baseline |',
        '|---|---|---|---|---|---|---|---|',
    ]
    for name in ('before', 'after'):
        for row in frames.get(name, []):
            w, h, r = row['size']
            scene, window, baseline, kept = (row[k] for k in ('scene', 'window', 'baseline',
                                                              'kept'))
            pixels = device_pixels(w, h, r)
            kept = '–' if kept is None else f'{kept[0]:.2f} / {kept[1]:.2f}'
            lines.append(f'| {w}×{h}, {r} | {name} | {scene[0]:.2f} / {scene[1]:.2f} | '
                         f'{scene[0] * 1e6 / pixels:.2f} | {kept} | '
                         f'{window[0]:.2f} / {window[1]:.2f} | '
                         f'{baseline[0]:.2f} / {baseline[1]:.2f} | '
                         f'{window[0] / baseline[0]:.1f}× |')
    return lines


def large_section(figures):
    screen = figures['run']['large_screen']
    lines = [
        f'On screen: Xvfb at {screen[0]}×{screen[1]}, the window resized to '
        '1920×1080 logical pixels; click to new picture (the baseline\'s slab grows with its '
        'window):',
        '',
        '| Window (logical, device pixel ratio) | program | clicks | median | p99 | '
        'p99 against baseline |',
        '|---|---|---|---|---|---|',
    ]
    for window in figures['large']:
        w, h, r = window['window']
        programs = window['programs']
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


def door_section(figures):
    """The door ioctls of the clicks, the exit codes, and one door command's calls."""
    kf, bf = figures['feedback']['kelsor'], figures['feedback']['baseline']
    commands = kf['commands']
    alternate = all(a != b for a, b in zip(commands, commands[1:])) and commands[:1] == [
        'CDROMCLOSETRAY']
    return [
        f'Door ioctls seen: {len(commands)} for {len(kf["picture"]) + kf["lost"]} clicks, '
        f'{"alternating close/open from a close" if alternate else "NOT alternating"}. '
        f'Clicks without a new picture within 2 s: kelsor {kf["lost"]}, '
        f'baseline {bf["lost"]}. kelsor exit codes after SIGTERM: '
        f'{sorted(set(map(str, figures["exit_codes"])))}.',
        '',
        'The door command, as traced (every thread; the calls of the thread that opened the '
        'drive, from its waking to its next wait):',
        '',
        '```',
        *(figures['door_calls'] or ['(no open of /dev/cdrom seen)']),
        '```',
    ]


def per_run(figures):
    k, b = figures['plain']['kelsor'], figures['plain']['baseline']
    return [
        'Per run: start-up ms kelsor '
        f'{[round(v, 1) for v in k["startup"]]}, baseline {[round(v, 1) for v in b["startup"]]}; '
        f'RSS MiB kelsor {[round(v, 1) for v in k["rss"]]}, '
        f'baseline {[round(v, 1) for v in b["rss"]]}; idle ticks kelsor {k["idle"]}, '
        f'baseline {b["idle"]}.',
    ]


# The report's sections in order, each with the parts of the figures it needs;
# a section whose parts were not measured is left out.
SECTIONS = (
    (('plain', 'feedback', 'door_calls'), summary),
    (('frames',), frame_section),
    (('large',), large_section),
    (('feedback', 'door_calls'), door_section),
    (('plain',), per_run),
)


def report(figures):
    lines = heading(figures)
    for parts, section in SECTIONS:
        if all(part in figures for part in parts):
            lines += ['', *section(figures)]
    return '\n'.join(lines) + '\n'
