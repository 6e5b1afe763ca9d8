"""Writes tests/zip/corpus/expected.tsv: for every archive of the corpus, this build's outcome (the
expected one, for a reviewer to hold against the peers), then what 7z, unzip, bsdtar and Python's
zipfile make of it, and the table's old note for the archive. Also prints the archives where this
build's tree differs from what most peers give.

    make_table.py CORPUS OUTCOMES TABLE        (OUTCOMES: the test's VELMORA_ZIP_CORPUS_OUT file)
    make_table.py --outcomes CORPUS EXTRACTOR OUT   (an extractor as bench/extract's: ARCHIVE TARGET)
"""
import collections
import hashlib
import os
import shutil
import subprocess
import sys
import tempfile
import zipfile


def tree_digest(root):
    """The digest tests/zip/zip_corpus_test.cpp takes of a tree: one line per folder, file and
    link, sorted by their bytes."""
    lines = []
    for base, dirs, files in os.walk(root):
        for name in dirs + files:
            path = os.path.join(base, name)
            rel = os.path.relpath(path, root).replace(os.sep, "/")
            if os.path.islink(path):
                lines.append(b"l " + os.fsencode(rel) + b" " + os.fsencode(os.readlink(path)))
            elif os.path.isdir(path):
                lines.append(b"d " + os.fsencode(rel))
            else:
                with open(path, "rb") as f:
                    lines.append(b"f " + os.fsencode(rel) + b" " + hashlib.sha256(f.read()).hexdigest().encode())
    lines.sort()
    return "%s %d" % (hashlib.sha256(b"".join(line + b"\n" for line in lines)).hexdigest()[:16], len(lines))


def python_extract(archive, target):
    with zipfile.ZipFile(archive) as z:
        z.extractall(target)


PEERS = {
    "7z": lambda a, t: subprocess.run(["7z", "x", "-y", "-p", "-o" + t, a], stdout=subprocess.DEVNULL,
                                      stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL, timeout=120).returncode,
    "unzip": lambda a, t: subprocess.run(["unzip", "-qq", "-o", "-P", "", a, "-d", t], stdout=subprocess.DEVNULL,
                                         stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL, timeout=120).returncode,
    "bsdtar": lambda a, t: subprocess.run(["bsdtar", "-xf", a, "-C", t], stdout=subprocess.DEVNULL,
                                          stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL, timeout=120).returncode,
}


def peer_outcome(peer, archive):
    target = tempfile.mkdtemp(prefix="zip-corpus-")
    try:
        if peer == "python":
            try:
                python_extract(archive, target)
                code = 0
            except Exception:
                code = 1
        else:
            try:
                code = PEERS[peer](archive, target)
            except subprocess.TimeoutExpired:
                code = "timeout"
        return tree_digest(target) if code == 0 else "refused"
    finally:
        shutil.rmtree(target, ignore_errors=True)


def archives(corpus):
    for base, _, files in os.walk(corpus):
        for name in files:
            if not name.startswith("."):
                yield os.path.relpath(os.path.join(base, name), corpus).replace(os.sep, "/")


def outcomes_by_extractor(corpus, extractor, out):
    with open(out, "w") as f:
        for name in sorted(archives(corpus)):
            target = tempfile.mkdtemp(prefix="zip-corpus-")
            run = subprocess.run([extractor, os.path.join(corpus, name), target], capture_output=True, text=True)
            outcome = "tree " + tree_digest(target) if run.returncode == 0 else "refused " + run.stderr.strip()
            shutil.rmtree(target, ignore_errors=True)
            f.write("%s\t%s\n" % (name, outcome.replace(target, "TARGET")))


def main():
    if sys.argv[1] == "--outcomes":
        outcomes_by_extractor(*sys.argv[2:5])
        return
    corpus, outcomes_file, table = sys.argv[1:4]
    notes = {}
    if os.path.exists(table):
        for line in open(table, encoding="utf-8"):
            if line.startswith("#") or not line.strip():
                continue
            fields = line.rstrip("\n").split("\t")
            if len(fields) > 3:
                notes[fields[0]] = fields[3]
    ours = dict(line.rstrip("\n").split("\t", 1) for line in open(outcomes_file, encoding="utf-8"))
    rows = []
    for name in sorted(ours):
        peers = {peer: peer_outcome(peer, os.path.join(corpus, name)) for peer in ("7z", "unzip", "bsdtar", "python")}
        rows.append((name, ours[name], " ".join("%s=%s" % (p, o.split(" ")[0]) for p, o in peers.items()),
                     notes.get(name, "")))
        common = collections.Counter(peers.values()).most_common(1)[0]
        mine = ours[name][len("tree "):] if ours[name].startswith("tree ") else "refused"
        if mine != common[0]:
            print("%s: ours %s, %d peers %s (%s)" % (name, ours[name][:80], common[1], common[0], rows[-1][2]))
    with open(table, "w", encoding="utf-8") as f:
        f.write("# archive\texpected outcome (this build's)\tthe peers' (tree digest or refused)\tnote\n")
        for row in rows:
            f.write("\t".join(row) + "\n")


main()
