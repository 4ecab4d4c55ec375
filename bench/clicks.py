"""Clicks on the scene, timed by the probe: first the pixel that a click
changes and the next click changes back, found from three pictures; then each
click's release and the moment that pixel showed the new colour.
"""

import sys
import time
from pathlib import Path

CYLINDER_CENTRE = (193, 130)
# The captions, (x, y, width, height): the click's picture is watched outside
# them, on the scene.
CAPTIONS = ((168, 128, 50, 15), (104, 200, 200, 25))
# Longer than Qt's double-click interval (400 ms): each click is a click.
CLICK_GAP = 0.6
# How long a click may take to show; later, it counts as one without a picture.
PICTURE_TIMEOUT_MS = 2000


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


def calibrate(probe, window, work, scale=1, step=1):
    """The watched pixel and its two colours: ((x, y), first, second)."""
    shots = []
    for index in range(3):
        if index:
            probe.ask('click', window, 0, 0, 0, 0)
            time.sleep(CLICK_GAP)
        path = Path(work) / f'shot{index}.ppm'
        probe.ask('image', window, path)
        shots.append(read_ppm(path))
    found = watch_pixel(*shots, scale=scale, step=step)
    if not found:
        sys.exit('bench: a click changes nothing in the scene')
    return found


def timed_clicks(probe, window, watched, count):
    """`count` clicks on the watched pixel, CLICK_GAP apart: for each, the
    release (s, CLOCK_MONOTONIC) and the delay to its picture (ms, None if it
    did not show)."""
    (x, y), first, second = watched
    clicks = []
    for index in range(count):
        time.sleep(CLICK_GAP)
        colour = second if index % 2 == 0 else first
        answer = probe.ask('click', window, x, y, colour, PICTURE_TIMEOUT_MS)
        released = int(answer[1])
        picture = (int(answer[2]) - released) / 1e6 if answer[0] == 'ok' else None
        clicks.append((released / 1e9, picture))
    return clicks
