"""The files the demo serves: portable ZIPs around a real Windows program with version
information (built at start with mingw-w64), an installer package, and direct-link files."""

import hashlib
import os
import shutil
import subprocess
import zipfile
from concurrent.futures import ThreadPoolExecutor
from dataclasses import dataclass
from pathlib import Path

HERE = Path(__file__).resolve().parent
COMPILER = "x86_64-w64-mingw32-gcc"
RESOURCE_COMPILER = "x86_64-w64-mingw32-windres"


@dataclass
class ServedFile:
    path: Path
    size: int
    sha256: str


def describe(path: Path) -> ServedFile:
    digest = hashlib.sha256()
    with path.open("rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            digest.update(block)
    return ServedFile(path, path.stat().st_size, digest.hexdigest())


def check_tools() -> str | None:
    """The name of a missing build tool, or None."""
    for tool in (COMPILER, RESOURCE_COMPILER):
        if shutil.which(tool) is None:
            return tool
    return None


def build_executable(folder: Path, stem: str, name: str, version: str) -> Path:
    numbers = (version.split(".") + ["0", "0", "0"])[:3]
    rc = folder / f"{stem}.rc"
    rc.write_text(
        (HERE / "demo_app.rc.in").read_text()
        .replace("@COMMAS@", ",".join(numbers))
        .replace("@NAME@", name)
        .replace("@VERSION@", version)
    )
    res = folder / f"{stem}.res"
    exe = folder / f"{stem}.exe"
    subprocess.run([RESOURCE_COMPILER, str(rc), "-O", "coff", "-o", str(res)], check=True)
    subprocess.run(
        [COMPILER, "-O2", "-s", "-mwindows", f'-DDEMO_PRODUCT="{name}"', f'-DDEMO_VERSION="{version}"',
         str(HERE / "demo_app.c"), str(res), "-o", str(exe)],
        check=True,
    )
    return exe


def build_portable(folder: Path, product, exe: Path) -> Path:
    """product.layout: the folder inside the archive ("" for the root) and the program's name."""
    archive = folder / product.asset
    top = product.top_folder + "/" if product.top_folder else ""
    with zipfile.ZipFile(archive, "w") as z:
        if top:
            z.writestr(zipfile.ZipInfo(top), b"")
        z.write(exe, top + product.exe_name, compress_type=zipfile.ZIP_DEFLATED)
        z.writestr(top + "README.txt",
                   f"{product.name} {product.release_version}\r\nLiros demo build: unpack and run {product.exe_name}.\r\n",
                   compress_type=zipfile.ZIP_DEFLATED)
        z.writestr(top + "resources/brushes.dat", os.urandom(product.filler_bytes), compress_type=zipfile.ZIP_STORED)
    return archive


def build_installer(folder: Path, product) -> Path:
    """An installer-named package: the recording stand-in for Wine only needs to be handed it."""
    package = folder / product.official_asset
    package.write_bytes(b"\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1" + os.urandom(product.filler_bytes))
    return package


def build_all(folder: Path, products, direct_links: dict[str, int]) -> dict[str, ServedFile]:
    """Builds every file; returns them by the name they are served under."""
    folder.mkdir(parents=True, exist_ok=True)
    portable = [p for p in products if p.asset]
    with ThreadPoolExecutor() as pool:
        exes = dict(zip(
            [p.id for p in portable],
            pool.map(lambda p: build_executable(folder, p.id, p.name, p.release_version), portable),
        ))
    served: dict[str, ServedFile] = {}
    for p in portable:
        served[p.asset] = describe(build_portable(folder, p, exes[p.id]))
    for p in products:
        if p.official_asset:
            served[p.official_asset] = describe(build_installer(folder, p))
    for name, size in direct_links.items():
        path = folder / name
        path.write_bytes(os.urandom(size))
        served[name] = describe(path)
    return served
