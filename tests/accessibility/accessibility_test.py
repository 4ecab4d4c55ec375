#!/usr/bin/python3
"""The door panel through AT-SPI, as a screen reader sees it, on a private X
server and a private session bus.

Run with Debian's /usr/bin/python3 (pyatspi comes with its `gi`). The script
first sets up a private session: its own XDG_CONFIG_HOME, GSETTINGS_BACKEND=
memory and a session bus of its own (dbus-run-session), and runs again inside
it to run the case.
"""

from __future__ import annotations

import argparse
import os
import subprocess
import sys
import tempfile
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "support"))
sys.path.insert(0, str(HERE.parent / "window"))

from program import Binaries  # noqa: E402
from xtest import display_range, run_case  # noqa: E402

INSIDE = "KELSOR_PRIVATE_SESSION"


def in_private_session() -> int:
    """Runs this script again, inside a session of its own."""
    with tempfile.TemporaryDirectory(prefix="kelsor-a11y-") as home:
        env = dict(os.environ)
        # Nothing of the caller's desktop: no display for the bus launcher to
        # announce itself on, no other bus, no real settings.
        for name in ("DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS",
                     "AT_SPI_BUS_ADDRESS", "XDG_RUNTIME_DIR"):
            env.pop(name, None)
        env.update({INSIDE: "1", "XDG_CONFIG_HOME": str(Path(home) / "config"),
                    "XDG_CACHE_HOME": str(Path(home) / "cache"),
                    "XDG_DATA_HOME": str(Path(home) / "data"),
                    "GSETTINGS_BACKEND": "memory"})
        return subprocess.run(["dbus-run-session", "--", "/usr/bin/python3", "-B",
                               str(Path(__file__).resolve()), *sys.argv[1:]],
                              env=env).returncode


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--displays", type=display_range, default=range(40, 60))
    parser.add_argument("--kelsor", required=True)
    parser.add_argument("--recording", required=True)
    parser.add_argument("case")
    args = parser.parse_args()
    if not os.environ.get(INSIDE):
        return in_private_session()

    import accessibility_cases
    import orca_cases
    from atspi_session import AtspiSession

    cases = {**accessibility_cases.CASES, **orca_cases.CASES}
    if args.case not in cases:
        parser.error(f"no case {args.case}")
    binaries = Binaries(os.path.abspath(args.kelsor), os.path.abspath(args.recording), "")
    with AtspiSession(args.displays) as session:
        return run_case(args.case, lambda: cases[args.case](session, binaries))


if __name__ == "__main__":
    sys.exit(main())
