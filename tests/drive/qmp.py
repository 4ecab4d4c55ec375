"""A minimal client of QEMU's machine protocol (QMP) over a Unix socket."""

from __future__ import annotations

import json
import socket
import time
from typing import Any, Callable


class QmpError(Exception):
    pass


class Qmp:
    """Sends commands and keeps every event, in the order QEMU sent them.

    Commands and events share one ordered stream, so an event that QEMU
    raised before it answered a command is always read before that answer.
    """

    def __init__(self, path: str, deadline: float, alive: Callable[[], bool]) -> None:
        self._deadline = deadline
        self._buffer = b""
        self.events: list[dict[str, Any]] = []
        self._socket = self._connect(path, alive)
        greeting = self._read_message()
        if "QMP" not in greeting:
            raise QmpError(f"no QMP greeting: {greeting}")
        self.execute("qmp_capabilities")

    def _remaining(self) -> float:
        remaining = self._deadline - time.monotonic()
        if remaining <= 0:
            raise TimeoutError("QMP: out of time")
        return remaining

    def _connect(self, path: str, alive: Callable[[], bool]) -> socket.socket:
        # QEMU makes the socket while it starts up; poll until it listens.
        while True:
            sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            try:
                sock.connect(path)
                return sock
            except (FileNotFoundError, ConnectionRefusedError):
                sock.close()
            if not alive():
                raise QmpError("QEMU exited before its QMP socket was up")
            self._remaining()
            time.sleep(0.05)

    def _read_message(self) -> dict[str, Any]:
        while b"\n" not in self._buffer:
            self._socket.settimeout(self._remaining())
            chunk = self._socket.recv(65536)
            if not chunk:
                raise QmpError("QEMU closed the QMP socket")
            self._buffer += chunk
        line, _, self._buffer = self._buffer.partition(b"\n")
        return json.loads(line)

    def execute(self, command: str, **arguments: Any) -> Any:
        request: dict[str, Any] = {"execute": command}
        if arguments:
            request["arguments"] = arguments
        self._socket.sendall(json.dumps(request).encode() + b"\n")
        while True:
            message = self._read_message()
            if "event" in message:
                self.events.append(message)
            elif "error" in message:
                raise QmpError(f"{command}: {message['error']}")
            elif "return" in message:
                return message["return"]

    def take_events(self, name: str) -> list[dict[str, Any]]:
        """The events of that name received so far, removed from the list."""
        taken = [event for event in self.events if event["event"] == name]
        self.events = [event for event in self.events if event["event"] != name]
        return taken

    def wait_for_event(self, name: str, **data: Any) -> dict[str, Any]:
        """Waits for an event of that name whose data hold `data`, and takes it."""
        while True:
            for event in self.events:
                details = event.get("data", {})
                if event["event"] == name and all(details.get(k) == v for k, v in data.items()):
                    self.events.remove(event)
                    return event
            message = self._read_message()
            if "event" in message:
                self.events.append(message)

    def close(self) -> None:
        self._socket.close()
