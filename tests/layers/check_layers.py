#!/usr/bin/env python3
"""Checks the house's layering from the sources' own includes.

Every file of app/, panel/, toolkit/<layer>/ and mci/ may include only files of
its own room or of the rooms below it, and no two units (a header with its
source) use each other in a loop. Given Qt's include folders (--qt-includes),
the rooms that may use only some of Qt's modules include headers of those
alone. A room's private folder (the scene's raster/) belongs to that room: no
file outside it, in the rooms or in tests/ and bench/, includes it but those
named as its own. The build already refuses an upward include (a layer's headers reach
only the targets that link it); this also names the loops inside a room, and
prints the graph of rooms that the includes draw.
"""

import re
import sys
from pathlib import Path

# Bottom up. A room may include its own files and those of the rooms it names.
ROOMS = {
    "system": set(),
    "toolkit/base": set(),
    "toolkit/scene": {"system"},
    "toolkit/components": {"toolkit/base", "toolkit/scene"},
    "toolkit/design": {"toolkit/components", "toolkit/base", "toolkit/scene"},
    "toolkit/forms": {"toolkit/design", "toolkit/components", "toolkit/base", "toolkit/scene"},
    "toolkit/accessibility": {"toolkit/forms", "toolkit/design", "toolkit/components",
                              "toolkit/base", "toolkit/scene"},
    "toolkit/application": {"toolkit/accessibility", "toolkit/forms", "toolkit/design",
                            "toolkit/components", "toolkit/base", "toolkit/scene"},
    "mci": {"system"},
    "panel": {"toolkit/forms", "toolkit/design", "toolkit/components", "toolkit/base",
              "toolkit/scene", "mci"},
    "app": {"panel", "mci"} | {f"toolkit/{layer}" for layer in (
        "application", "accessibility", "forms", "design", "components", "base", "scene")},
}
# The Qt modules a room may include, where its library links only those.
QT_MODULES = {
    "system": set(),
    "mci": set(),
    "toolkit/base": {"QtCore", "QtGui"},
    "toolkit/scene": {"QtCore", "QtGui"},
}
# A room's private folder, and who besides the room itself may include it:
# the renderer's parts, for the scene's tests and the benchmark that times
# each vector width.
PRIVATE = {
    "toolkit/scene/raster": ("toolkit/scene", "tests/scene", "bench/frametime"),
}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)
SYSTEM_INCLUDE = re.compile(r'^\s*#\s*include\s+<([^>]+)>', re.MULTILINE)


def room_of(path: Path, root: Path) -> str:
    parts = path.relative_to(root).parts
    return "/".join(parts[:2]) if parts[0] == "toolkit" else parts[0]


def sources(root: Path):
    for room in ROOMS:
        yield from sorted(p for p in (root / room).rglob("*")
                          if p.suffix in (".h", ".cpp"))


def resolve(name: str, by_name: dict, including: Path, root: Path):
    for room in ("mci", "system"):
        if name.startswith(f"{room}/"):
            return root / room / "include" / name
    local = including.parent / name
    if local.exists():
        return local
    for room in ROOMS:  # a path below a room's include folder, such as raster/
        if "/" in name and (root / room / name).exists():
            return root / room / name
    found = by_name.get(name, [])
    return found[0] if len(found) == 1 else None


def qt_headers(include_dirs: list[str]) -> dict:
    """Each header of Qt's (<QDBusConnection>, <QtDBus/QDBusConnection>) and
    the modules that have it, from the folder that holds the modules' folders."""
    modules_root = next((Path(d).parent for d in include_dirs if Path(d).name == "QtCore"), None)
    if modules_root is None:
        sys.exit(f"no QtCore folder among {include_dirs}")
    headers: dict = {}
    for module in modules_root.iterdir():
        if module.is_dir() and module.name.startswith("Qt"):
            for header in module.iterdir():
                headers.setdefault(header.name, set()).add(module.name)
                headers.setdefault(f"{module.name}/{header.name}", set()).add(module.name)
    return headers


def qt_problems(files: list, root: Path, headers: dict) -> list:
    problems = []
    for f in files:
        allowed = QT_MODULES.get(room_of(f, root))
        if allowed is None:
            continue
        for name in SYSTEM_INCLUDE.findall(f.read_text(encoding="utf-8")):
            modules = headers.get(name, set())
            if modules and not modules & allowed:
                problems.append(f"{f.relative_to(root)} uses {'/'.join(sorted(modules))}, "
                                f"which its room does not link: <{name}>")
    return problems


def main() -> int:
    arguments = sys.argv[1:]
    qt_includes = []
    if "--qt-includes" in arguments:
        at = arguments.index("--qt-includes")
        qt_includes = arguments[at + 1].split(";")
        del arguments[at:at + 2]
    root = Path(arguments[0]).resolve()
    files = list(sources(root))
    by_name: dict = {}
    for f in files:
        by_name.setdefault(f.name, []).append(f)

    def unit(f):  # a header and its source are one unit
        return f.with_suffix("")

    problems = []
    graph = {unit(f): set() for f in files}
    rooms: dict = {room: set() for room in ROOMS}
    for f in files:
        for name in INCLUDE.findall(f.read_text(encoding="utf-8")):
            target = resolve(name, by_name, f, root)
            if target is None or unit(target) not in graph:
                continue  # a library's header, or a generated one
            if unit(target) != unit(f):
                graph[unit(f)].add(unit(target))
            here, there = room_of(f, root), room_of(target, root)
            if there != here:
                rooms[here].add(there)
                if there not in ROOMS[here]:
                    problems.append(f"{f.relative_to(root)} reaches up into {there}: {name}")

    for f in sorted(p for part in ("tests", "bench", *ROOMS) for p in (root / part).rglob("*")
                    if p.suffix in (".h", ".cpp")):
        here = f.relative_to(root).as_posix()
        for name in INCLUDE.findall(f.read_text(encoding="utf-8")):
            target = resolve(name, by_name, f, root)
            if target is None:
                continue
            there = target.relative_to(root).as_posix()
            for folder, own in PRIVATE.items():
                if there.startswith(f"{folder}/") and not any(
                        here.startswith(f"{o}/") for o in own):
                    problems.append(f"{here} reaches into {folder}, private to {own[0]}: {name}")

    # Loops among units: a depth-first search that meets a unit on its own path.
    state: dict = {}

    def visit(f, path):
        state[f] = "open"
        path.append(f)
        for g in sorted(graph[f]):
            if state.get(g) == "open":
                loop = path[path.index(g):] + [g]
                problems.append("include loop: " + " -> ".join(
                    str(p.relative_to(root)) for p in loop))
            elif g not in state:
                visit(g, path)
        path.pop()
        state[f] = "done"

    for u in sorted(graph):
        if u not in state:
            visit(u, [])

    if qt_includes:
        problems += qt_problems(files, root, qt_headers(qt_includes))

    for room in ROOMS:
        print(f"{room:24} -> {', '.join(sorted(rooms[room])) or '(nothing of ours)'}")
    for problem in problems:
        print("FAIL:", problem)
    print(f"{len(graph)} units, {sum(map(len, graph.values()))} uses of ours,",
          f"{len(problems)} problems")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
