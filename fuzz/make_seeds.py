"""Writes the fuzz target's seed corpus (tests/zip/fuzz_seeds): small archives in every method,
ZIP64, hostile names, and raw streams for the decoders. Needs 7z and zstd on PATH."""

import bz2
import io
import lzma
import os
import struct
import subprocess
import sys
import tempfile
import zipfile
import zlib

out = sys.argv[1] if len(sys.argv) > 1 else "tests/zip/fuzz_seeds"
os.makedirs(out, exist_ok=True)
text = b"".join(b"seed line %d of the velmora fuzz corpus\n" % (i % 37) for i in range(300))


def save(name, kind, data):
    with open(os.path.join(out, name), "wb") as f:
        f.write(bytes([kind]) + data)


def python_zip(method, **kw):
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", method, **kw) as z:
        z.writestr("dir/", b"")
        z.writestr("dir/a.txt", text)
        z.writestr("b.bin", bytes(range(256)) * 4)
    return buf.getvalue()


def first_raw(archive):
    z = zipfile.ZipFile(io.BytesIO(archive))
    info = [i for i in z.infolist() if i.file_size > 0][0]
    offset = info.header_offset
    name_len, extra_len = struct.unpack("<HH", archive[offset + 26:offset + 30])
    start = offset + 30 + name_len + extra_len
    return archive[start:start + info.compress_size]


def seven_zip(method):
    with tempfile.TemporaryDirectory() as d:
        with open(os.path.join(d, "a.txt"), "wb") as f:
            f.write(text)
        subprocess.run(["7z", "a", "-tzip", "-mm=" + method, "x.zip", "a.txt"], cwd=d, check=True,
                       stdout=subprocess.DEVNULL)
        with open(os.path.join(d, "x.zip"), "rb") as f:
            return f.read()


def hand_zip(entries):
    """entries: (name bytes, method, stored bytes, crc, size, flags)"""
    body, directory = b"", b""
    for name, method, data, crc, size, flags in entries:
        offset = len(body)
        body += struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, flags, method, 0, 0, crc, len(data), size,
                            len(name), 0) + name + data
        directory += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 0x031E, 20, flags, method, 0, 0, crc,
                                 len(data), size, len(name), 0, 0, 0, 0, 0o100755 << 16, offset) + name
    end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, len(entries), len(entries), len(directory), len(body), 0)
    return body + directory + end


for label, method in (("stored", zipfile.ZIP_STORED), ("deflate", zipfile.ZIP_DEFLATED),
                      ("bzip2", zipfile.ZIP_BZIP2), ("lzma", zipfile.ZIP_LZMA)):
    save(f"archive-{label}", 0, python_zip(method))
save("archive-zip64", 0, python_zip(zipfile.ZIP_DEFLATED, allowZip64=True))
buf = io.BytesIO()
with zipfile.ZipFile(buf, "w") as z:
    with z.open("big.txt", "w", force_zip64=True) as f:
        f.write(text)
save("archive-zip64-forced", 0, buf.getvalue())
deflate64 = seven_zip("Deflate64")
xz = seven_zip("XZ")
save("archive-deflate64", 0, deflate64)
save("archive-xz", 0, xz)
frame = subprocess.run(["zstd", "-q", "-c", "-3"], input=text, stdout=subprocess.PIPE, check=True).stdout
crc = zlib.crc32(text)
save("archive-zstd", 0, hand_zip([(b"a.txt", 93, frame, crc, len(text), 0)]))
save("archive-hostile-names", 0, hand_zip([
    (b"../evil.exe", 0, b"x", zlib.crc32(b"x"), 1, 0),
    (b"/abs/evil", 0, b"x", zlib.crc32(b"x"), 1, 0),
    (b"C:\\evil.exe", 0, b"x", zlib.crc32(b"x"), 1, 0),
    (b"evil\0.exe", 0, b"x", zlib.crc32(b"x"), 1, 0),
    (b"caf\x82\\ok.txt", 0, b"ok", zlib.crc32(b"ok"), 2, 0),
    (b"\xe4\xb8\xad.txt", 0, b"ok", zlib.crc32(b"ok"), 2, 0x800),
    (b"secret.txt", 0, b"xxxxxxxxxxxxx", 0, 1, 1),
]))
save("raw-deflate64", 1, first_raw(deflate64))
save("raw-lzma", 2, first_raw(python_zip(zipfile.ZIP_LZMA)))
save("raw-zstd", 3, frame)
save("raw-xz", 4, lzma.compress(text, format=lzma.FORMAT_XZ))
save("raw-bzip2", 6, bz2.compress(text[:3000] + b"x" * 600 + bytes(range(256)), 1))
save("path", 5, b"app/./sub/../..\\..//x")
