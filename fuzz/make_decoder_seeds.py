"""Writes the seeds of the differential decoder targets: raw deflate streams made by zlib
(fuzz/seeds/inflate) and bzip2 streams made by Python's bz2 (fuzz/seeds/bzip2), small ones that
reach every block type, table shape and stream boundary."""

import bz2
import os
import random
import sys
import zlib

root = sys.argv[1] if len(sys.argv) > 1 else "fuzz/seeds"
rng = random.Random(11)
words = [b"velmora ", b"portable ", b"archive ", b"\n", b"liros ", b"0123 "]
text = b"".join(rng.choice(words) for _ in range(600))
noise = bytes(rng.getrandbits(8) for _ in range(1500))
runs = b"a" * 300 + b"b" * 5 + b"\0" * 2000 + b"c"


def save(kind, name, data):
    os.makedirs(os.path.join(root, kind), exist_ok=True)
    with open(os.path.join(root, kind, name), "wb") as f:
        f.write(data)


def deflate(data, level=6, strategy=zlib.Z_DEFAULT_STRATEGY, window=15):
    c = zlib.compressobj(level, zlib.DEFLATED, -window, 9, strategy)
    return c.compress(data) + c.flush()


save("inflate", "empty", deflate(b""))
save("inflate", "stored", deflate(text[:500], level=0))
save("inflate", "fixed", deflate(text[:200], strategy=zlib.Z_FIXED))
save("inflate", "dynamic", deflate(text))
save("inflate", "runs", deflate(runs, strategy=zlib.Z_RLE))
save("inflate", "huffman-only", deflate(noise[:400], strategy=zlib.Z_HUFFMAN_ONLY))
save("inflate", "noise", deflate(noise, level=1))
save("inflate", "small-window", deflate(text + text, window=9))
# Two blocks: a flush in the middle ends the first without ending the stream.
c = zlib.compressobj(6, zlib.DEFLATED, -15)
save("inflate", "two-blocks", c.compress(text[:300]) + c.flush(zlib.Z_FULL_FLUSH) + c.compress(runs) + c.flush())

save("bzip2", "empty", bz2.compress(b""))
save("bzip2", "one-byte", bz2.compress(b"x"))
save("bzip2", "text", bz2.compress(text, 1))
save("bzip2", "runs", bz2.compress(runs, 9))
save("bzip2", "noise", bz2.compress(noise, 1))
save("bzip2", "concatenated", bz2.compress(b"first ") + bz2.compress(runs[:400]))
save("bzip2", "trailing-bytes", bz2.compress(b"end") + b"not a stream")
