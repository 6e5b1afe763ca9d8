"""Runs each extractor once per archive and prints the table of the extraction benchmark."""

import hashlib
import os
import shutil
import subprocess
import sys
import time

work, velmora = sys.argv[1], os.path.abspath(sys.argv[2])
only = set(sys.argv[3:])  # SET/METHOD names such as large/zstd; all when empty
methods = ["stored", "deflate", "deflate64", "bzip2", "lzma", "xz", "zstd"]
tools = {
    "velmora": lambda a, t: [velmora, a, t],
    "velmora 1 thread": lambda a, t: [velmora, "--threads", "1", a, t],
    "unzip": lambda a, t: ["unzip", "-q", "-o", a, "-d", t],
    "7z": lambda a, t: ["7z", "x", "-y", "-bd", "-o" + t, a],
    "bsdtar": lambda a, t: ["bsdtar", "-xf", a, "-C", t],
}
peers = ("unzip", "7z", "bsdtar")
target = os.path.join(work, "out")
SHORT_RUN = 5.0  # seconds


def tree_size(root):
    total, count = 0, 0
    for base, _, files in os.walk(root):
        for name in files:
            total += os.path.getsize(os.path.join(base, name))
            count += 1
    return total, count


def tree_digest(root):
    """One digest over every file's relative path and bytes, in a fixed order."""
    digest = hashlib.sha256()
    for base, folders, files in os.walk(root):
        folders.sort()
        for name in sorted(files):
            path = os.path.join(base, name)
            digest.update(os.path.relpath(path, root).encode() + b"\0")
            with open(path, "rb") as f:
                while block := f.read(1 << 20):
                    digest.update(block)
    return digest.hexdigest()


def run(command):
    """Exit code, wall seconds, rusage and peak RSS in KiB of one run."""
    shutil.rmtree(target, ignore_errors=True)
    os.makedirs(target)
    os.sync()
    # Peak RSS from GNU time inside the child: a child Python forks counts the forked copy of this
    # interpreter too (about 18 MiB), which would hide anything smaller.
    rss_file = os.path.join(work, "rss")
    start = time.monotonic()
    process = subprocess.Popen(["/usr/bin/time", "-f", "%M", "-o", rss_file] + command,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(process.pid, 0)
    wall = time.monotonic() - start
    with open(rss_file) as f:
        rss = int(f.read().split()[-1])
    return os.waitstatus_to_exitcode(status), wall, usage, rss


# The cores the tools may run on (taskset narrows them), which the goals are stated for.
cores = len(os.sched_getaffinity(0))
print(f"{cores} of {os.cpu_count()} cores usable; load average before: {os.getloadavg()[0]:.1f}", file=sys.stderr)
expected = {s: tree_size(os.path.join(work, "files", s)) for s in ("large", "small")}
source_digest = {}
rows = []
for data_set in ("large", "small"):
    total, count = expected[data_set]
    for method in methods:
        if only and f"{data_set}/{method}" not in only:
            continue
        if data_set not in source_digest:
            source_digest[data_set] = tree_digest(os.path.join(work, "files", data_set))
        archive = os.path.join(work, "archives", f"{data_set}-{method}.zip")
        results = {}
        identical = {}
        # Short runs are at the mercy of the page cache's write-back: those are run three times,
        # the tools taking turns, and each tool's fastest run counts.
        for attempt in range(3):
            for tool, make in tools.items():
                if attempt > 0 and (not results[tool][0] or results[tool][4] >= SHORT_RUN):
                    continue
                code, wall, usage, rss = run(make(archive, target))
                ok = code == 0 and tree_size(target) == (total, count)
                if tool.startswith("velmora") and tool not in identical:
                    # Both ways of Velmora give back the very files the archive was made of.
                    identical[tool] = ok and tree_digest(target) == source_digest[data_set]
                cpu = usage.ru_utime + usage.ru_stime
                best = results.get(tool)
                if best is None or (ok and wall < best[4]):
                    results[tool] = (ok, total / wall / 1e6, rss / 1024, cpu / wall, wall)
        shutil.rmtree(target, ignore_errors=True)
        rows.append((data_set, method, results, all(identical.values())))
        print(f"{data_set}/{method}: " + ", ".join(
            f"{t} {r[1]:.0f} MB/s" if r[0] else f"{t} n/a" for t, r in results.items()), file=sys.stderr)

print()
print(f"load average after: {os.getloadavg()[0]:.1f}; {cores} of {os.cpu_count()} cores usable")
print()
print("| archive | method | Velmora MB/s | Velmora 1 thread | unzip | 7z | bsdtar "
      "| fastest single-threaded peer | × that peer | × 7z | Velmora peak RSS | 7z peak RSS | identical |")
print("|---|---|---|---|---|---|---|---|---|---|---|---|---|")
for data_set, method, results, identical in rows:
    def cell(tool):
        ok, speed, _, cores, _ = results[tool]
        if not ok:
            return "—"
        return f"{speed:.0f}" + (f" ({cores:.1f} cores)" if cores > 1.25 else "")
    single = [(r[1], t) for t, r in results.items() if t in peers and r[0] and r[3] <= 1.25]
    best = max(single) if single else None
    mine = results["velmora"]
    seven = results["7z"]
    ratio = f"{mine[1] / best[0]:.2f}×" if best and mine[0] else "—"
    to_seven = f"{mine[1] / seven[1]:.2f}×" if seven[0] and mine[0] else "—"
    best_text = f"{best[1]} {best[0]:.0f}" if best else "—"
    print(f"| {data_set} | {method} | {cell('velmora')} | {cell('velmora 1 thread')} | {cell('unzip')} "
          f"| {cell('7z')} | {cell('bsdtar')} | {best_text} | {ratio} | {to_seven} | {mine[2]:.1f} MB "
          f"| {seven[2]:.1f} MB | {'yes' if identical else 'NO'} |")
