"""Gathers the archives scripts/zip-corpus took out of the packages under short names
(libzip/..., libarchive/..., python/..., unzip/..., go/...), decoding libarchive's uuencoded and
Go's base64 ones.

    collect.py UNPACKED OUT
"""
import base64
import binascii
import os
import sys


def uudecode(data):
    out = bytearray()
    started = False
    for line in data.splitlines():
        if not started:
            started = line.startswith(b"begin ")
            continue
        if line.strip() == b"end":
            break
        if not line.strip():
            continue
        try:
            out += binascii.a2b_uu(line)
        except binascii.Error:
            # Some encoders pad lines past their length; take the bytes the length names.
            length = (line[0] - 32) & 63
            out += binascii.a2b_uu(line[: (length * 4 + 5) // 3 + 1])
    return bytes(out)


def source_of(path):
    parts = path.split(os.sep)
    top = parts[0]
    if top.startswith("libzip-"):
        return "libzip", parts[1:]
    if top.startswith("libarchive-"):
        return "libarchive", parts[3:]
    if top.startswith("Python-"):
        return "python", parts[1:]
    if top.startswith("unzip"):
        return "unzip", parts[1:]
    return "go", parts[parts.index("testdata") + 1 :]


def main():
    unpacked, out = sys.argv[1], sys.argv[2]
    for base, _, files in os.walk(unpacked):
        for name in files:
            path = os.path.join(base, name)
            source, rest = source_of(os.path.relpath(path, unpacked))
            with open(path, "rb") as f:
                data = f.read()
            if name.endswith(".uu"):
                data, rest[-1] = uudecode(data), name[: -len(".uu")]
            elif name.endswith(".base64"):
                data, rest[-1] = base64.b64decode(data), name[: -len(".base64")]
            elif name.endswith(".png"):
                continue
            target = os.path.join(out, source, *rest)
            os.makedirs(os.path.dirname(target), exist_ok=True)
            with open(target, "wb") as f:
                f.write(data)


main()
