"""Frame times, offscreen: kelsor_frametime (bench/frametime) draws the
panel's scene alone, the panel's window and the baseline's window, and prints
the median and p99 of each; here each size is run a few rounds, the builds
taking turns, and the rounds' medians kept.
"""

import math
import statistics
import subprocess
import sys

# Window sizes for the frame times: (width, height, device pixel ratio).
FRAME_SIZES = ((386, 261, 1), (386, 261, 2), (1920, 1080, 1), (1920, 1080, 2))
# In "WxH ratio R: scene M P window M P baseline M P [in-place M P]", the
# figures' places: an earlier build may not print the last pair.
FIELDS = {'scene': (4, 5), 'window': (7, 8), 'baseline': (10, 11), 'kept': (13, 14)}


def frame_figures(program, env, width, height, frames, label):
    """One run of the frame-time program: each figure's [median, p99] in ms,
    nan where it printed none."""
    line = subprocess.run([program, str(width), str(height), str(frames)], env=env,
                          capture_output=True, text=True, check=True).stdout.split()
    print(f'frame times {label}: {" ".join(line[3:])}', file=sys.stderr, flush=True)
    return {name: [float(line[i]) if i < len(line) else math.nan for i in places]
            for name, places in FIELDS.items()}


def frame_times(programs, env, frames, rounds=3):
    """Per build of `programs` (name: frame-time program) and size: the scene
    alone, the panel window, the baseline window and the scene drawn into a
    kept image (None where the build does not measure it), each [median, p99]
    in ms; the medians of `rounds` rounds of `frames` frames, the builds
    taking turns."""
    names = list(programs)
    results = {name: [] for name in names}
    for width, height, scale in FRAME_SIZES:
        sized = dict(env, QT_SCALE_FACTOR=str(scale))
        runs = {name: [] for name in names}
        for round_number in range(rounds):
            for name in names if round_number % 2 == 0 else names[::-1]:
                runs[name].append(frame_figures(programs[name], sized, width, height, frames,
                                                f'{name} {width}x{height} at {scale}'))
        for name in names:
            row = {'size': [width, height, scale]}
            for figure in FIELDS:
                row[figure] = [statistics.median(run[figure][i] for run in runs[name])
                               for i in range(2)]
            if math.isnan(row['kept'][0]):
                row['kept'] = None
            results[name].append(row)
    return results
