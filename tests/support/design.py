"""What the panel's stored design (panel/Unit1.json) sets: the tests take the
window's title and colours from it rather than repeat them.

Run as a script, prints one value: `design.py Form1 Caption`.
"""

from __future__ import annotations

import json
import sys
from pathlib import Path
from typing import Any, Optional

DESIGN = Path(__file__).resolve().parents[2] / "panel" / "Unit1.json"


def _find(node: dict, name: str) -> Optional[dict]:
    if node.get("name") == name:
        return node
    for child in node.get("children", []):
        found = _find(child, name)
        if found is not None:
            return found
    return None


def stored(component: str, prop: str) -> Any:
    """The value the design gives a property of a component ("Form1" for the form)."""
    node = _find(json.loads(DESIGN.read_text(encoding="utf-8")), component)
    for name, value in (node or {}).get("properties", []):
        if name == prop:
            return value
    raise KeyError(f"the design sets no {component}.{prop}")


def stored_rgb(component: str, prop: str) -> int:
    """A colour of the design ("#AARRGGBB") as 0xRRGGBB."""
    return int(stored(component, prop)[-6:], 16)


TITLE: str = stored("Form1", "Caption")
BACKGROUND: int = stored_rgb("Viewport3D1", "Color")

if __name__ == "__main__":
    print(stored(sys.argv[1], sys.argv[2]))
