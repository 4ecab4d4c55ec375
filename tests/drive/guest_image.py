"""The emulated machine's software: Debian's cloud kernel and a tiny initramfs.

The kernel comes as a Debian package that is downloaded and unpacked into the
build tree, never installed on the host. Only the kernel image and the modules
that an IDE CD-ROM needs are kept, so that a re-run reuses them without apt.
"""

from __future__ import annotations

import lzma
import os
import shutil
import stat
import struct
import subprocess
import tempfile
from pathlib import Path

KERNEL_METAPACKAGE = "linux-image-cloud-amd64"

# The PIIX IDE controller's driver, the SCSI CD-ROM driver on top of it, and the
# ISO 9660 file system for mounting the disc. Their dependencies come along.
ROOT_MODULES = ("ata_piix", "sr_mod", "isofs")

STAMP = "package"


class SetupError(Exception):
    """The host lacks something the test needs; the message says what."""


def _module_name(path: Path) -> str:
    name = path.name
    for suffix in (".xz", ".ko"):
        if name.endswith(suffix):
            name = name[: -len(suffix)]
    return name.replace("-", "_")


def _read_module(path: Path) -> bytes:
    data = path.read_bytes()
    if path.name.endswith(".ko.xz"):
        # busybox insmod loads plain ELF objects only.
        return lzma.decompress(data)
    if path.name.endswith(".ko"):
        return data
    raise SetupError(f"{path}: unsupported module compression")


def _elf_section(data: bytes, wanted: str) -> bytes:
    if data[:4] != b"\x7fELF" or data[4] != 2 or data[5] != 1:
        raise SetupError("not a 64-bit little-endian ELF object")
    (shoff,) = struct.unpack_from("<Q", data, 0x28)
    shentsize, shnum, shstrndx = struct.unpack_from("<HHH", data, 0x3A)

    def header(index: int) -> tuple[int, int, int]:
        base = shoff + index * shentsize
        (name,) = struct.unpack_from("<I", data, base)
        offset, size = struct.unpack_from("<QQ", data, base + 0x18)
        return name, offset, size

    _, names_offset, _ = header(shstrndx)
    for index in range(shnum):
        name, offset, size = header(index)
        end = data.index(b"\0", names_offset + name)
        if data[names_offset + name : end].decode() == wanted:
            return data[offset : offset + size]
    raise SetupError(f"no {wanted} section")


def module_dependencies(module: bytes) -> list[str]:
    """The modules that `module` needs loaded first, from its .modinfo section."""
    for entry in _elf_section(module, ".modinfo").split(b"\0"):
        if entry.startswith(b"depends="):
            value = entry[len(b"depends=") :].decode()
            return [name.replace("-", "_") for name in value.split(",") if name]
    return []


def _load_order(modules_dir: Path, roots: tuple[str, ...]) -> list[tuple[str, bytes]]:
    """The root modules and what they depend on, each after its dependencies."""
    files = {}
    for path in (modules_dir / "kernel").rglob("*.ko*"):
        files[_module_name(path)] = path
    builtin = set()
    builtin_list = modules_dir / "modules.builtin"
    if builtin_list.exists():
        builtin = {_module_name(Path(line)) for line in builtin_list.read_text().split()}

    order: list[tuple[str, bytes]] = []
    placed: set[str] = set()

    def place(name: str, chain: tuple[str, ...]) -> None:
        if name in placed or name in builtin:
            return
        if name in chain:
            raise SetupError(f"module dependency cycle: {' -> '.join(chain + (name,))}")
        if name not in files:
            raise SetupError(f"the kernel has no module {name}")
        data = _read_module(files[name])
        for dependency in module_dependencies(data):
            place(dependency, chain + (name,))
        placed.add(name)
        order.append((name, data))

    for root in roots:
        place(root, ())
    return order


def _run(command: list[str], cwd: Path | None = None) -> str:
    result = subprocess.run(command, cwd=cwd, capture_output=True, text=True)
    if result.returncode != 0:
        raise SetupError(
            f"{' '.join(command)} failed ({result.returncode}):\n{result.stdout}{result.stderr}"
        )
    return result.stdout


def _apt_update() -> None:
    if os.geteuid() == 0:
        _run(["apt-get", "update", "-qq"])
    elif shutil.which("sudo"):
        # -n: fail at once rather than wait for a password nobody will type.
        _run(["sudo", "-n", "apt-get", "update", "-qq"])
    else:
        raise SetupError("the apt package lists are missing: run 'apt-get update' as root")


def _kernel_package() -> str:
    """The versioned kernel package that the cloud metapackage currently points at."""
    for attempt in range(2):
        result = subprocess.run(
            ["apt-cache", "depends", KERNEL_METAPACKAGE], capture_output=True, text=True
        )
        for line in result.stdout.splitlines():
            kind, _, name = line.strip().partition(": ")
            if kind == "Depends" and name.startswith("linux-image-"):
                return name
        if attempt == 0:
            _apt_update()
    raise SetupError(f"apt knows no {KERNEL_METAPACKAGE}; is a Debian mirror in sources.list?")


def fetch_kernel(cache: Path) -> str:
    """Fills `cache` with the kernel image and the modules to load, unless it is filled."""
    stamp = cache / STAMP
    wanted_roots = " ".join(ROOT_MODULES)
    if stamp.exists():
        package, _, roots = stamp.read_text().partition("\n")
        if roots.strip() == wanted_roots:
            return f"{package} (cached)"

    package = _kernel_package()
    cache.parent.mkdir(parents=True, exist_ok=True)
    with tempfile.TemporaryDirectory(dir=cache.parent, prefix="kernel-fetch.") as work_name:
        work = Path(work_name)
        # apt drops to its own user for downloads; let it reach and write the folder.
        work.chmod(0o755)
        download = work / "deb"
        download.mkdir()
        download.chmod(0o777)
        _run(["apt-get", "download", "-q", package], cwd=download)
        debs = list(download.glob("*.deb"))
        if len(debs) != 1:
            raise SetupError(f"apt-get download left {len(debs)} packages")
        unpacked = work / "root"
        _run(["dpkg-deb", "-x", str(debs[0]), str(unpacked)])

        images = list((unpacked / "boot").glob("vmlinuz-*"))
        module_dirs = list((unpacked / "lib" / "modules").glob("*")) or list(
            (unpacked / "usr" / "lib" / "modules").glob("*")
        )
        if len(images) != 1 or len(module_dirs) != 1:
            raise SetupError(f"{package} does not hold one kernel and one module tree")

        staged = work / "cache"
        (staged / "modules").mkdir(parents=True)
        shutil.copyfile(images[0], staged / "vmlinuz")
        order = _load_order(module_dirs[0], ROOT_MODULES)
        for name, data in order:
            (staged / "modules" / f"{name}.ko").write_bytes(data)
        (staged / "load-order").write_text("".join(f"{name}\n" for name, _ in order))
        # Written last: a cache without it is incomplete and fetched anew.
        (staged / STAMP).write_text(f"{package}\n{wanted_roots}\n")

        if cache.exists():
            shutil.rmtree(cache)
        staged.rename(cache)
    return package


def kernel_modules(cache: Path) -> list[str]:
    return (cache / "load-order").read_text().split()


# --- initramfs ---------------------------------------------------------------------------

INIT_SCRIPT = """#!/bin/busybox sh
/bin/busybox --install -s /bin
export PATH=/bin
mount -t proc proc /proc
mount -t sysfs sysfs /sys
# No udev here: devtmpfs alone makes /dev/srN, and nothing makes /dev/cdrom.
mount -t devtmpfs devtmpfs /dev
for module in {modules}; do
    insmod /lib/modules/$module.ko || echo "@@kelsor insmod-failed $module"
done
# The drives show up once libata has probed the IDE channel.
tries=0
while [ ! -b /dev/sr0 ] || [ ! -b /dev/sr1 ]; do
    tries=$((tries + 1))
    [ $tries -gt 600 ] && break
    sleep 0.1
done
stty -echo
echo "@@kelsor ready $(ls /sys/block | tr '\\n' ' ')"
# The host drives the rest: one shell line in, its output and status out.
while read -r line; do
    eval "$line"
    echo "@@kelsor done $?"
done
poweroff -f
"""


class _Cpio:
    """A writer of the "newc" cpio format that the kernel unpacks as its initramfs."""

    def __init__(self) -> None:
        self._parts: list[bytes] = []
        self._inode = 1

    def _entry(self, name: str, mode: int, data: bytes = b"") -> None:
        encoded = name.encode() + b"\0"
        fields = (self._inode, mode, 0, 0, 1, 0, len(data), 0, 0, 0, 0, len(encoded), 0)
        self._inode += 1
        header = b"070701" + b"".join(b"%08X" % value for value in fields)
        self._parts.append(header + encoded)
        self._pad()
        self._parts.append(data)
        self._pad()

    def _pad(self) -> None:
        size = sum(len(part) for part in self._parts)
        self._parts.append(b"\0" * (-size % 4))

    def directory(self, name: str) -> None:
        self._entry(name, stat.S_IFDIR | 0o755)

    def file(self, name: str, data: bytes, mode: int = 0o644) -> None:
        self._entry(name, stat.S_IFREG | mode, data)

    def finish(self) -> bytes:
        self._entry("TRAILER!!!", 0)
        return b"".join(self._parts)


def _is_static(program: bytes) -> bool:
    """Whether an ELF executable has no dynamic loader to ask for."""
    (phoff,) = struct.unpack_from("<Q", program, 0x20)
    phentsize, phnum = struct.unpack_from("<HH", program, 0x36)
    pt_interp = 3
    return all(
        struct.unpack_from("<I", program, phoff + i * phentsize)[0] != pt_interp
        for i in range(phnum)
    )


def build_initramfs(cache: Path, busybox: Path, probe: Path) -> bytes:
    modules = kernel_modules(cache)
    archive = _Cpio()
    for directory in ("bin", "dev", "proc", "sys", "mnt", "lib", "lib/modules"):
        archive.directory(directory)
    for name, program in (("bin/busybox", busybox), ("door_probe", probe)):
        data = program.read_bytes()
        if not _is_static(data):
            raise SetupError(f"{program} is not statically linked")
        archive.file(name, data, 0o755)
    for module in modules:
        archive.file(f"lib/modules/{module}.ko", (cache / "modules" / f"{module}.ko").read_bytes())
    archive.file("init", INIT_SCRIPT.format(modules=" ".join(modules)).encode(), 0o755)
    return archive.finish()
