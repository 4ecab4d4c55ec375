"""The emulated machine's software: Debian's cloud kernel and a tiny initramfs.

The kernel comes as a Debian package that is downloaded and unpacked into the
build tree, never installed on the host. Only the kernel image and the modules
that an IDE CD-ROM and a virtual SCSI bus need are kept, so that a re-run
reuses them without apt.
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
# A virtual SCSI bus, loaded by the cases that pull a drive out of it once the
# IDE drives are sr0 and sr1. Also kept, with what they need beyond the above.
LATER_MODULES = ("virtio_pci", "virtio_scsi")
# In the guest's module folder: the names of the later modules, in load order.
LATER_ORDER = "later-order"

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


def _load_order(modules_dir: Path, roots: tuple[str, ...],
                loaded: frozenset[str] = frozenset()) -> list[tuple[str, bytes]]:
    """The root modules and what they depend on, each after its dependencies,
    but for those `loaded` before."""
    files = {}
    for path in (modules_dir / "kernel").rglob("*.ko*"):
        files[_module_name(path)] = path
    builtin = set()
    builtin_list = modules_dir / "modules.builtin"
    if builtin_list.exists():
        builtin = {_module_name(Path(line)) for line in builtin_list.read_text().split()}

    order: list[tuple[str, bytes]] = []
    placed: set[str] = set(loaded)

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


def run_command(command: list[str], cwd: Path | None = None) -> str:
    result = subprocess.run(command, cwd=cwd, capture_output=True, text=True)
    if result.returncode != 0:
        raise SetupError(
            f"{' '.join(command)} failed ({result.returncode}):\n{result.stdout}{result.stderr}"
        )
    return result.stdout


def apt_update() -> None:
    if os.geteuid() == 0:
        run_command(["apt-get", "update", "-qq"])
    elif shutil.which("sudo"):
        # -n: fail at once rather than wait for a password nobody will type.
        run_command(["sudo", "-n", "apt-get", "update", "-qq"])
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
            apt_update()
    raise SetupError(f"apt knows no {KERNEL_METAPACKAGE}; is a Debian mirror in sources.list?")


def download_packages(work: Path, packages: list[str]) -> list[Path]:
    """The packages' .deb files, downloaded by apt into a new folder in `work`."""
    # apt drops to its own user for downloads; let it reach and write the folder.
    work.chmod(0o755)
    download = work / "deb"
    download.mkdir()
    download.chmod(0o777)
    run_command(["apt-get", "download", "-q", *packages], cwd=download)
    return sorted(download.glob("*.deb"))


def _wanted_roots() -> str:
    return " ".join(ROOT_MODULES) + " / " + " ".join(LATER_MODULES)


def cached_kernel(cache: Path) -> str | None:
    """The kernel package whose image and modules `cache` holds, if it holds the ones wanted."""
    stamp = cache / STAMP
    if stamp.exists():
        package, _, roots = stamp.read_text().partition("\n")
        if roots.strip() == _wanted_roots():
            return package
    return None


def fetch_kernel(cache: Path) -> str:
    """Fills `cache` with the kernel image and the modules to load, unless it is filled."""
    if package := cached_kernel(cache):
        return f"{package} (cached)"
    wanted_roots = _wanted_roots()

    package = _kernel_package()
    cache.parent.mkdir(parents=True, exist_ok=True)
    with tempfile.TemporaryDirectory(dir=cache.parent, prefix="kernel-fetch.") as work_name:
        work = Path(work_name)
        debs = download_packages(work, [package])
        if len(debs) != 1:
            raise SetupError(f"apt-get download left {len(debs)} packages")
        unpacked = work / "root"
        run_command(["dpkg-deb", "-x", str(debs[0]), str(unpacked)])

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
        later = _load_order(module_dirs[0], LATER_MODULES, frozenset(name for name, _ in order))
        for name, data in order + later:
            (staged / "modules" / f"{name}.ko").write_bytes(data)
        (staged / "load-order").write_text("".join(f"{name}\n" for name, _ in order))
        (staged / LATER_ORDER).write_text("".join(f"{name}\n" for name, _ in later))
        # Written last: a cache without it is incomplete and fetched anew.
        (staged / STAMP).write_text(f"{package}\n{wanted_roots}\n")

        if cache.exists():
            shutil.rmtree(cache)
        staged.rename(cache)
    return package


def kernel_modules(cache: Path) -> list[str]:
    return (cache / "load-order").read_text().split()


# --- initramfs ---------------------------------------------------------------------------

# Shared by both guests' init: the drives' modules loaded from MODULE_DIR, and
# a wait until libata has probed the IDE channel and both drives are there.
LOAD_DRIVES = """for module in {modules}; do
    insmod {module_dir}/$module.ko || echo "@@kelsor insmod-failed $module"
done
tries=0
while [ ! -b /dev/sr0 ] || [ ! -b /dev/sr1 ]; do
    tries=$((tries + 1))
    [ $tries -gt 600 ] && break
    sleep 0.1
done
"""

# The end of both guests' init: the host drives the rest, one shell line in,
# its output and status out.
SERVE_HOST = """stty -echo
echo "@@kelsor ready $(ls /sys/block | tr '\\n' ' ')"
while read -r line; do
    eval "$line"
    echo "@@kelsor done $?"
done
poweroff -f
"""


def init_script(start: str, modules: list[str], module_dir: str, services: str = "") -> bytes:
    """A guest's init: its own start, the drives, its own services, then the host's lines."""
    drives = LOAD_DRIVES.format(modules=" ".join(modules), module_dir=module_dir)
    return (start + drives + services + SERVE_HOST).encode()


INIT_START = """#!/bin/busybox sh
/bin/busybox --install -s /bin
export PATH=/bin
mount -t proc proc /proc
mount -t sysfs sysfs /sys
# No udev here: devtmpfs alone makes /dev/srN, and nothing makes /dev/cdrom.
mount -t devtmpfs devtmpfs /dev
"""


class Cpio:
    """A writer of the "newc" cpio format that the kernel unpacks as its initramfs."""

    def __init__(self) -> None:
        self._parts: list[bytes] = []
        self._inode = 1
        self._size = 0
        self._folders: set[str] = set()

    def _entry(self, name: str, mode: int, data: bytes = b"") -> None:
        encoded = name.encode() + b"\0"
        fields = (self._inode, mode, 0, 0, 1, 0, len(data), 0, 0, 0, 0, len(encoded), 0)
        self._inode += 1
        header = b"070701" + b"".join(b"%08X" % value for value in fields)
        self._append(header + encoded)
        self._append(data)

    def _append(self, data: bytes) -> None:
        padded = data + b"\0" * (-len(data) % 4)
        self._parts.append(padded)
        self._size += len(padded)

    def directory(self, name: str) -> None:
        self._entry(name, stat.S_IFDIR | 0o755)

    def file(self, name: str, data: bytes, mode: int = 0o644) -> None:
        self._entry(name, stat.S_IFREG | mode, data)

    def symlink(self, name: str, target: str) -> None:
        self._entry(name, stat.S_IFLNK | 0o777, target.encode())

    def parents(self, name: str) -> None:
        """The folders above `name`, each once."""
        parts = name.split("/")[:-1]
        for depth in range(1, len(parts) + 1):
            folder = "/".join(parts[:depth])
            if folder not in self._folders:
                self._folders.add(folder)
                self.directory(folder)

    def tree(self, root: Path) -> None:
        """Everything under `root`, with its modes, owned by root."""
        for folder, folders, files in os.walk(root):
            folders.sort()
            base = Path(folder)
            for name in sorted(folders) + sorted(files):
                path = base / name
                relative = str(path.relative_to(root))
                info = path.lstat()
                if stat.S_ISLNK(info.st_mode):
                    self.symlink(relative, os.readlink(path))
                elif stat.S_ISDIR(info.st_mode):
                    self._folders.add(relative)
                    self._entry(relative, info.st_mode)
                elif stat.S_ISREG(info.st_mode):
                    self.file(relative, path.read_bytes(), stat.S_IMODE(info.st_mode))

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


def shared_libraries(program: Path) -> list[Path]:
    """The libraries that the dynamic loader maps for `program`, and the loader."""
    libraries = []
    for line in run_command(["ldd", str(program)]).splitlines():
        words = line.split()
        if "=>" in words and len(words) >= 3 and words[2].startswith("/"):
            libraries.append(Path(words[2]))
        elif words and words[0].startswith("/"):
            libraries.append(Path(words[0]))
    return libraries


def add_busybox(archive: Cpio, busybox: Path, name: str) -> None:
    data = busybox.read_bytes()
    if not _is_static(data):
        raise SetupError(f"{busybox} is not statically linked")
    archive.parents(name)
    archive.file(name, data, 0o755)


def add_modules(archive: Cpio, cache: Path, folder: str = "lib/modules") -> list[str]:
    """Every module kept, and the later ones' order; returns the ones the init loads."""
    modules = kernel_modules(cache)
    later = (cache / LATER_ORDER).read_text()
    archive.parents(f"{folder}/x")
    for module in modules + later.split():
        archive.file(f"{folder}/{module}.ko", (cache / "modules" / f"{module}.ko").read_bytes())
    archive.file(f"{folder}/{LATER_ORDER}", later.encode())
    return modules


def build_initramfs(cache: Path, busybox: Path, probe: Path) -> bytes:
    """The bare guest: busybox, the probe with the host's libraries it links, the modules."""
    archive = Cpio()
    for directory in ("dev", "proc", "sys", "mnt"):
        archive.parents(f"{directory}/x")
    add_busybox(archive, busybox, "bin/busybox")
    archive.file("door_probe", probe.read_bytes(), 0o755)
    for library in shared_libraries(probe):
        name = str(library).lstrip("/")
        archive.parents(name)
        archive.file(name, library.read_bytes(), 0o755)
    modules = add_modules(archive, cache)
    archive.file("init", init_script(INIT_START, modules, "/lib/modules"), 0o755)
    return archive.finish()


def tree_archive(root: Path) -> bytes:
    archive = Cpio()
    archive.tree(root)
    return archive.finish()
