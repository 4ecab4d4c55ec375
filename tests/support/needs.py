"""What a test needs of the machine, checked before it starts. Where something
is missing the test prints "SKIP: <reason>" and exits with SKIPPED, which
CTest counts as skipped (SKIP_RETURN_CODE), never as failed; scripts/test
then fails the run if the reason is one the full test machine should not have.
"""

from __future__ import annotations

import ctypes
import importlib.util
import os
import shutil
import sys
from pathlib import Path

SKIPPED = 77


def require(condition: bool, reason: str) -> None:
    """Ends the test as skipped, saying why, unless `condition` holds."""
    if not condition:
        print(f"SKIP: {reason}", flush=True)
        sys.exit(SKIPPED)


def require_loop_devices() -> None:
    """Loop devices, for a drive or a disc made of a file."""
    require(Path("/dev/loop-control").exists() or Path("/dev/loop0").exists(),
            "no loop devices (/dev/loop-control)")


def lacking_programs(*programs: str) -> list[str]:
    return [program for program in programs if shutil.which(program) is None]


def require_programs(*programs: str) -> None:
    lacking = lacking_programs(*programs)
    require(not lacking, f"needs {', '.join(lacking)} (not found on PATH)")


def require_root(what_for: str) -> None:
    require(os.geteuid() == 0, f"needs root, {what_for}")


def require_module(module: str, package: str) -> None:
    require(importlib.util.find_spec(module) is not None,
            f"needs the Python module {module} ({package})")


def require_libraries(*names: str) -> None:
    lacking = []
    for name in names:
        try:
            ctypes.CDLL(name)
        except OSError:
            lacking.append(name)
    require(not lacking, f"needs the libraries {', '.join(lacking)}")


# The X libraries that xtest.py loads as it is imported.
X_LIBRARIES = ("libX11.so.6", "libXfixes.so.3")
# A private X server, and xdotool for its pointer, keys and windows.
X_PROGRAMS = ("Xvfb", "xdotool")


def require_x_tests() -> None:
    """What the tests that drive a program on a private X server need, the
    XTEST library of the reliability checks' own input included."""
    require_programs(*X_PROGRAMS)
    require_libraries(*X_LIBRARIES, "libXtst.so.6")
