"""A guest that behaves like a desktop: the real udev, D-Bus, polkit and udisks2.

Their Debian packages, and every library they need, are downloaded with
`apt-get download` and unpacked with `dpkg-deb -x` into the build tree, never
installed on the host. The unpacked tree becomes one cpio archive, built once
and kept; each run appends a small archive of its own (the init script, the
probe, busybox and the kernel modules), which the kernel unpacks on top.
"""

from __future__ import annotations

import re
import shutil
import subprocess
import tempfile
from pathlib import Path

import guest_image
from guest_image import SetupError

# What the guest runs, and the probe's own libraries. Their libraries come
# along: every dependency named like a library package, found by apt.
ROOT_PACKAGES = (
    "libc6",
    "libstdc++6",
    "libgcc-s1",
    "libsystemd0",
    "udev",
    "dbus-daemon",
    "dbus-bin",
    "dbus-system-bus-common",
    "polkitd",
    "udisks2",
    "mount",
)

LIBRARY = re.compile(r"^(lib|zlib)")

STAMP = "packages"
ARCHIVE = "packages.cpio"

# The accounts the daemons and the tests run as. udev's rules name the groups.
PASSWD = """root:x:0:0:root:/root:/bin/sh
messagebus:x:100:101::/nonexistent:/usr/sbin/nologin
polkitd:x:101:102::/nonexistent:/usr/sbin/nologin
user:x:1000:1000::/home/user:/bin/sh
"""
GROUPS = {
    "root": 0, "tty": 5, "disk": 6, "lp": 7, "kmem": 15, "dialout": 20, "cdrom": 24,
    "floppy": 25, "tape": 26, "audio": 29, "video": 44, "utmp": 43, "input": 105,
    "kvm": 106, "render": 107, "sgx": 108, "messagebus": 101, "polkitd": 102, "user": 1000,
}
GROUP_MEMBERS = {"cdrom": "user"}


def _pick(choice: list[tuple[str, list[str]]]) -> str | None:
    """The package that satisfies a dependency "a | b | ...": the first real
    one, or else the first provider of a virtual one."""
    for name, _ in choice:
        if not name.startswith("<"):
            return name.split(":")[0]
    for _, providers in choice:
        if providers:
            return providers[0].split(":")[0]
    return None


def _dependencies(packages: list[str]) -> dict[str, set[str]]:
    """Each package's library dependencies, as apt-cache lists them."""
    result = subprocess.run(
        ["apt-cache", "depends", "--no-recommends", "--no-suggests", "--no-conflicts",
         "--no-breaks", "--no-replaces", "--no-enhances", *packages],
        capture_output=True, text=True)
    if result.returncode != 0:
        raise SetupError(f"apt-cache depends failed:\n{result.stderr}")
    choices: dict[str, list[list[tuple[str, list[str]]]]] = {}
    package_choices: list[list[tuple[str, list[str]]]] = []
    last: tuple[str, list[str]] | None = None
    choice_open = False
    for line in result.stdout.splitlines():
        if not line.startswith(" "):  # a package's name starts its block
            package_choices = choices.setdefault(line.strip(), [])
            last, choice_open = None, False
        elif line.startswith("    "):  # a package that provides the one above
            if last is not None:
                last[1].append(line.strip())
        else:
            kind, _, name = line.strip().partition(": ")
            if kind.lstrip("|") not in ("Depends", "PreDepends"):
                last, choice_open = None, False
                continue
            last = (name, [])
            if choice_open:
                package_choices[-1].append(last)
            else:
                package_choices.append([last])
            choice_open = kind.startswith("|")  # "|" joins the next line to this choice
    found: dict[str, set[str]] = {}
    for package, package_choices in choices.items():
        picked = (_pick(choice) for choice in package_choices)
        found[package] = {name for name in picked if name and LIBRARY.match(name)}
    return found


def resolve_packages() -> list[str]:
    """The root packages and, transitively, the libraries they depend on."""
    try:
        return _closure()
    except SetupError:
        guest_image.apt_update()  # a fresh machine may have no package lists yet
        return _closure()


def _closure() -> list[str]:
    wanted = set(ROOT_PACKAGES)
    frontier = sorted(wanted)
    while frontier:
        found = _dependencies(frontier)
        missing = set(frontier) - set(found)
        if missing:
            raise SetupError(f"apt knows no {' '.join(sorted(missing))}")
        new = set().union(*found.values()) - wanted
        wanted |= new
        frontier = sorted(new)
    return sorted(wanted)


def _versions(packages: list[str]) -> list[str]:
    result = subprocess.run(["apt-cache", "policy", *packages], capture_output=True, text=True)
    versions, name = [], None
    for line in result.stdout.splitlines():
        if not line.startswith(" "):
            name = line.rstrip(":")
        elif line.strip().startswith("Candidate:") and name:
            versions.append(f"{name}={line.split(':', 1)[1].strip()}")
    return versions


def _merge_usr(root: Path) -> None:
    """Lays the tree out as a Debian 12 system has it: /bin, /sbin and /lib in /usr."""
    for top in ("bin", "sbin", "lib", "lib64"):
        source, target = root / top, root / "usr" / top
        target.mkdir(parents=True, exist_ok=True)
        if source.is_dir() and not source.is_symlink():
            shutil.copytree(source, target, symlinks=True, dirs_exist_ok=True)
            shutil.rmtree(source)
        source.symlink_to(f"usr/{top}")


# What no daemon reads: documentation, translations, headers, service units.
UNUSED = ("usr/share/doc", "usr/share/man", "usr/share/locale", "usr/share/info",
          "usr/share/lintian", "usr/share/bug", "usr/share/bash-completion",
          "usr/share/zsh", "usr/include", "usr/lib/systemd/system", "usr/lib/systemd/network",
          "usr/share/gdb")


def _configure(root: Path) -> None:
    for unused in UNUSED:
        shutil.rmtree(root / unused, ignore_errors=True)
    etc = root / "etc"
    etc.mkdir(exist_ok=True)
    (etc / "passwd").write_text(PASSWD)
    (etc / "group").write_text("".join(
        f"{name}:x:{gid}:{GROUP_MEMBERS.get(name, '')}\n" for name, gid in GROUPS.items()))
    (etc / "machine-id").write_text("4b656c736f7220746573742067756573\n")
    for folder in ("run", "tmp", "var/lib/udisks2", "media", "mnt", "home/user", "root",
                   "proc", "sys", "dev", "lib/modules"):
        (root / folder).mkdir(parents=True, exist_ok=True)
    # GLib finds the system bus under /var/run, as the D-Bus standard names it.
    (root / "var").mkdir(exist_ok=True)
    (root / "var/run").symlink_to("/run")
    # D-Bus activation needs a setuid helper that an unpacked tree lacks: the
    # init starts each service itself, and a service that is not running must
    # stay absent rather than half-start.
    shutil.rmtree(root / "usr/share/dbus-1/system-services", ignore_errors=True)


def cached_packages(cache: Path) -> int | None:
    """How many packages `cache` holds the archive of, if it holds one for the same roots."""
    stamp = cache / STAMP
    if stamp.exists() and (cache / ARCHIVE).exists():
        kept_roots, _, versions = stamp.read_text().partition("\n")
        if kept_roots == " ".join(ROOT_PACKAGES):
            return len(versions.split())
    return None


def fetch(cache: Path) -> str:
    """Fills `cache` with the packages' archive, unless it holds one for the same roots."""
    if (count := cached_packages(cache)) is not None:
        return f"{count} packages (cached)"
    roots = " ".join(ROOT_PACKAGES)

    packages = resolve_packages()
    key = roots + "\n" + "\n".join(_versions(packages)) + "\n"
    cache.parent.mkdir(parents=True, exist_ok=True)
    with tempfile.TemporaryDirectory(dir=cache.parent, prefix="desktop-fetch.") as work_name:
        work = Path(work_name)
        root = work / "root"
        for deb in guest_image.download_packages(work, packages):
            guest_image.run_command(["dpkg-deb", "-x", str(deb), str(root)])
        _merge_usr(root)
        _configure(root)

        staged = work / "cache"
        staged.mkdir()
        (staged / ARCHIVE).write_bytes(guest_image.tree_archive(root))
        (staged / STAMP).write_text(key)  # last: a cache without it is fetched anew
        if cache.exists():
            shutil.rmtree(cache)
        staged.rename(cache)
    return f"{len(packages)} packages: {' '.join(packages)}"


# The guest's init: the desktop's services in the order a desktop starts
# them, each waited for, then the same console loop as the bare guest's.
INIT_START = """#!/bin/busybox sh
/bin/busybox mount -t proc proc /proc
/bin/busybox --install -s /bin
export PATH=/usr/sbin:/usr/bin
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev
mkdir -p /dev/pts /dev/shm /run/dbus /run/udev /run/udisks2 /tmp
chmod 1777 /tmp
"""

# The desktop's services, each started once the one it needs answers.
SERVICES = """step() { echo "@@kelsor step $1 $(cut -d' ' -f1 /proc/uptime)"; }
# Waits for a name on the system bus; shows the service's log if it never comes.
wait_for_name() {
    tries=0
    until dbus-send --system --print-reply --dest=org.freedesktop.DBus / \\
            org.freedesktop.DBus.NameHasOwner string:$1 2>/dev/null | grep -q true; do
        tries=$((tries + 1))
        if [ $tries -gt 200 ]; then
            echo "@@kelsor no-name $1"
            [ -n "$2" ] && cat "$2"
            return 1
        fi
        sleep 0.1
    done
}
step udev
/usr/lib/systemd/systemd-udevd --daemon
udevadm trigger --type=subsystems --action=add
udevadm trigger --type=devices --action=add
udevadm settle --timeout=60
step dbus
dbus-daemon --system --fork
wait_for_name org.freedesktop.DBus
step polkit
/usr/lib/polkit-1/polkitd --no-debug >/run/polkitd.log 2>&1 &
wait_for_name org.freedesktop.PolicyKit1 /run/polkitd.log
step udisks
/usr/libexec/udisks2/udisksd >/run/udisksd.log 2>&1 &
wait_for_name org.freedesktop.UDisks2 /run/udisksd.log
"""


def build_overlay(kernel_cache: Path, busybox: Path, probe: Path) -> bytes:
    """What each run unpacks over the packages: init, busybox, the probe, the modules.
    The probe's libraries come from the packages."""
    archive = guest_image.Cpio()
    guest_image.add_busybox(archive, busybox, "usr/bin/busybox")
    archive.file("door_probe", probe.read_bytes(), 0o755)
    modules = guest_image.add_modules(archive, kernel_cache, "usr/lib/modules")
    archive.file(
        "init", guest_image.init_script(INIT_START, modules, "/usr/lib/modules", SERVICES), 0o755
    )
    return archive.finish()
