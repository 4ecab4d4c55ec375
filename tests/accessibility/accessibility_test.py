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
from pathlib import Path

HERE = Path(__file__).resolve().parent
# How the session bus starts the accessibility bus (at-spi2-core).
ACCESSIBILITY_BUS = "/usr/share/dbus-1/services/org.a11y.Bus.service"
sys.path.insert(0, str(HERE.parent / "support"))
sys.path.insert(0, str(HERE.parent / "window"))

from needs import (X_LIBRARIES, X_PROGRAMS, require, require_libraries,  # noqa: E402
                   require_module, require_programs)

# Before xtest, which loads the X libraries as it is imported.
require_libraries(*X_LIBRARIES)

from atspi_session import AtspiSession, in_private_session, run_in_private_session  # noqa: E402
from program import Binaries  # noqa: E402
from xtest import check, display_range, run_case  # noqa: E402


def run_listened_to(session: AtspiSession, program: str) -> None:
    """Runs a GoogleTest program on the session's X server and accessibility
    bus, while pyatspi listens there, as a screen reader does."""
    check(bool(program), "no --program given")
    result = subprocess.run([program], env=session.xserver.env(), capture_output=True,
                            text=True, timeout=120)
    check(result.returncode == 0,
          f"{Path(program).name} ended with {result.returncode}:\n{result.stdout}{result.stderr}")


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--displays", type=display_range, default=range(40, 60))
    parser.add_argument("--kelsor", required=True)
    parser.add_argument("--recording", required=True)
    parser.add_argument("--program", help="a GoogleTest program to run while someone listens "
                        "(the announcer case)")
    parser.add_argument("case")
    args = parser.parse_args()
    require_programs(*X_PROGRAMS, "dbus-run-session", "gdbus")
    require(Path(ACCESSIBILITY_BUS).exists(), f"needs the accessibility bus ({ACCESSIBILITY_BUS})")
    require_module("pyatspi", "Debian's python3-pyatspi")
    if args.case.startswith("orca_"):
        require_programs("orca")
    if not in_private_session():
        return run_in_private_session(__file__, sys.argv[1:])

    import accessibility_cases
    import orca_cases

    cases = {**accessibility_cases.CASES, **orca_cases.CASES,
             "announcer": lambda session, _: run_listened_to(session, args.program)}
    if args.case not in cases:
        parser.error(f"no case {args.case}")
    binaries = Binaries(os.path.abspath(args.kelsor), os.path.abspath(args.recording), "")
    with AtspiSession(args.displays) as session:
        return run_case(args.case, lambda: cases[args.case](session, binaries))


if __name__ == "__main__":
    sys.exit(main())
