"""The two figures every series of times is told by; nan for no values."""

import math
import statistics


def median(values):
    return statistics.median(values) if values else math.nan


def p99(values):
    if not values:
        return math.nan
    ordered = sorted(values)
    return ordered[math.ceil(0.99 * len(ordered)) - 1]
