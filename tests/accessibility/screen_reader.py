"""Debian's screen reader, Orca, on the private session of atspi_session: what
it says is read from its debug output.

Orca runs with its own settings folder (braille off: there is no braille
display; desktop keyboard layout),
its own HOME and runtime folder, and speaks through speech-dispatcher (started
by Orca) with the dummy output module on ALSA's null device, so no audio
device is needed and nothing is heard. Orca
refuses to start while another Orca of the same user runs (it asks pgrep), so
it runs in a PID namespace of its own (unshare --pid --fork --mount-proc);
ending its first process there ends speech-dispatcher with it.

Orca writes its debug output to a file it never flushes; given a terminal, it
writes each line as it comes. So the debug file is a pseudo-terminal, read
into memory as Orca writes.
"""

from __future__ import annotations

import json
import os
import re
import shutil
import subprocess
import tempfile
import threading
import time
import tty
from pathlib import Path
from typing import Optional

from xtest import CheckFailed, check, descendants, wait_for

# Written to the debug output for each utterance:
#   SPEECH OUTPUT: 'CLOSE push button.'{'established': False}
SPEECH = re.compile(r"SPEECH OUTPUT: '(.*?)'(?: voice=\w+)?\s*(?:\{'.*)?$", re.MULTILINE)
READY = "ORCA: Starting ATSPI registry."
STACK = re.compile(r'Traceback \(most recent call last\)|  File ".*", line \d+')
SETTINGS = {
    "enableBraille": False,
    "enableBrailleMonitor": False,
    "enableSpeech": True,
    "speechServerFactory": "speechdispatcherfactory",
    "keyboardLayout": 1,  # desktop: "where am I" is keypad Enter
    "orcaModifierKeys": ["Insert", "KP_Insert"],
    "enableTutorialMessages": False,
    "enableMnemonicSpeaking": False,
}
# The dummy module still opens an audio output: ALSA's, whose default device
# is made the null one (ALSA reads ~/.asoundrc).
SPEECHD_CONF = """\
AddModule "dummy" "sd_dummy" ""
DefaultModule dummy
AudioOutputMethod "alsa"
"""
ASOUNDRC = "pcm.!default { type null }\n"


class Orca:
    """Orca running on `display`, with the session's buses."""

    def __init__(self, display: str):
        self.display = display
        self.settings = SETTINGS
        self.home = Path(tempfile.mkdtemp(prefix="kelsor-orca-"))
        self.process: Optional[subprocess.Popen] = None
        self._lines: list[str] = []
        self._lock = threading.Lock()

    def __enter__(self) -> "Orca":
        prefs = self.home / "prefs"
        prefs.mkdir()
        (prefs / "user-settings.conf").write_text(json.dumps({
            "general": self.settings,
            "profiles": {"default": {"profile": ["Default", "default"], **self.settings}},
            "pronunciations": {},
            "keybindings": {},
        }))
        config = self.home / "config"
        (config / "speech-dispatcher").mkdir(parents=True)
        (config / "speech-dispatcher" / "speechd.conf").write_text(SPEECHD_CONF)
        (self.home / ".asoundrc").write_text(ASOUNDRC)
        runtime = self.home / "runtime"
        runtime.mkdir(mode=0o700)
        env = dict(os.environ)
        env.update({"DISPLAY": self.display, "HOME": str(self.home),
                    "XDG_CONFIG_HOME": str(config), "XDG_RUNTIME_DIR": str(runtime),
                    "XDG_DATA_HOME": str(self.home / "data"),
                    "XDG_CACHE_HOME": str(self.home / "cache"), "LANG": "C.UTF-8"})
        env.pop("LANGUAGE", None)
        self.output = open(self.home / "orca-output", "w+b")
        self._terminal, self._debug = os.openpty()
        tty.setraw(self._debug)
        self._reader = threading.Thread(target=self._read_debug, daemon=True)
        self._reader.start()
        # Only root may make the namespace; a user's own run takes its chance.
        alone = ["unshare", "--pid", "--fork", "--mount-proc"] if os.geteuid() == 0 else []
        self.process = subprocess.Popen(
            [*alone, "orca", "--user-prefs", str(prefs), "--debug-file", os.ttyname(self._debug)],
            env=env, stdin=subprocess.DEVNULL, stdout=self.output, stderr=self.output)
        try:
            wait_for("Orca to start", lambda: READY in self.text() or self._ended())
        except BaseException:
            self.__exit__()
            raise
        return self

    def _read_debug(self) -> None:
        pending = b""
        while True:
            try:
                chunk = os.read(self._terminal, 65536)
            except OSError:
                return
            if not chunk:
                return
            pending += chunk
            *lines, pending = pending.split(b"\n")
            with self._lock:
                self._lines += [line.decode(errors="replace") for line in lines]

    def _ended(self) -> None:
        if self.process.poll() is not None:
            self.output.seek(0)
            raise CheckFailed(f"Orca ended with {self.process.returncode}: "
                              f"{self.output.read().decode(errors='replace')}")

    def __exit__(self, *exc) -> None:
        if self.process:
            for pid in reversed(descendants(self.process.pid)):
                try:
                    os.kill(pid, 9)
                except ProcessLookupError:
                    pass
            self.process.kill()
            self.process.wait()
            self.process = None
            self.output.close()
            os.close(self._debug)  # the reader sees the end
            self._reader.join(timeout=10)
            os.close(self._terminal)
        if os.environ.get("KELSOR_KEEP_ORCA_LOG"):
            Path(os.environ["KELSOR_KEEP_ORCA_LOG"]).write_text(self.text())
        shutil.rmtree(self.home, ignore_errors=True)

    # --- what it said ---

    def text(self) -> str:
        with self._lock:
            return "\n".join(self._lines)

    def utterances(self) -> list[str]:
        return SPEECH.findall(self.text())

    def mark(self) -> int:
        """The number of utterances so far, to read what comes after."""
        return len(self.utterances())

    def said_since(self, mark: int) -> list[str]:
        return self.utterances()[mark:]

    def wait_to_say(self, what: str, found, since: int) -> list[str]:
        """Waits until an utterance after `since` satisfies `found`; what was said."""
        return wait_for(what, lambda: self.said_since(since)
                        if any(found(u) for u in self.said_since(since)) else None,
                        status=lambda: f"Orca said {self.said_since(since)}")

    def wait_until_quiet(self, seconds: float = 1.0) -> None:
        """Waits until Orca has written nothing for `seconds`: it has dealt with
        all that came before. (A program holds each key back while Orca decides
        whether the key is its own, but only for a tenth of a second.)"""
        last = [len(self.text()), time.monotonic()]

        def quiet() -> bool:
            size = len(self.text())
            if size != last[0]:
                last[:] = [size, time.monotonic()]
            return time.monotonic() - last[1] >= seconds
        wait_for("Orca to finish what it was doing", quiet)

    def tracebacks(self) -> list[str]:
        """The Python stacks in Orca's log (of exceptions, and of the warnings
        Orca prints with their stack), each as the line that follows it."""
        found, in_stack = [], False
        for line in self.text().splitlines():
            if in_stack and not line.strip():
                continue
            stack_line = STACK.match(line) is not None or (in_stack and line.startswith("    "))
            if in_stack and not stack_line:
                found.append(line)
            in_stack = stack_line
        return found


def check_no_traceback(orca: Orca) -> None:
    found = orca.tracebacks()
    check(not found, f"Orca's log has {len(found)} Python tracebacks: {found[:3]}")
