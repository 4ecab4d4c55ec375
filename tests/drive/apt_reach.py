"""Whether apt can reach its package sources, asked quickly and with a bound:
a fetch of the guests' packages on a machine without the network (as a
distribution builds its packages) is skipped, not failed."""

from __future__ import annotations

import os
import socket
import subprocess
from urllib.parse import urlsplit

DEADLINE = 5.0
PORTS = {"http": 80, "https": 443}


def _proxy(scheme: str) -> str:
    """apt's proxy for the scheme: its own setting, else the environment's."""
    result = subprocess.run(["apt-config", "shell", "PROXY", f"Acquire::{scheme}::Proxy"],
                            capture_output=True, text=True, timeout=DEADLINE)
    # Prints PROXY='http://host:port/' where a proxy is set.
    _, _, value = result.stdout.strip().partition("=")
    return value.strip("'") or os.environ.get(f"{scheme}_proxy", "")


def _sources() -> list[str]:
    result = subprocess.run(["apt-get", "indextargets", "--format", "$(REPO_URI)"],
                            capture_output=True, text=True, timeout=DEADLINE)
    return sorted(set(result.stdout.split()))


def unreachable() -> str | None:
    """Why apt cannot download, if it cannot: no source, or none that answers."""
    sources = _sources()
    if not sources:
        return "apt has no package sources"
    addresses = {}
    for source in sources:
        parts = urlsplit(source)
        if parts.scheme not in PORTS:
            return None  # file:, cdrom:, mirror+: apt's own business
        via = urlsplit(_proxy(parts.scheme) or source)
        addresses[(via.hostname or "", via.port or PORTS.get(via.scheme, 80))] = None
    tried = []
    for address in addresses:
        try:
            socket.create_connection(address, timeout=DEADLINE).close()
            return None
        except OSError as error:
            tried.append(f"{address[0]}:{address[1]} ({error.strerror or error})")
    return f"no network: apt's sources do not answer: {', '.join(tried)}"
