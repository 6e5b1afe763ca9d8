"""Runs each extractor once per archive and prints the table of the extraction benchmark."""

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
    "unzip": lambda a, t: ["unzip", "-q", "-o", a, "-d", t],
    "7z": lambda a, t: ["7z", "x", "-y", "-bd", "-o" + t, a],
    "bsdtar": lambda a, t: ["bsdtar", "-xf", a, "-C", t],
}
target = os.path.join(work, "out")
SHORT_RUN = 5.0  # seconds


def tree_size(root):
    total, count = 0, 0
    for base, _, files in os.walk(root):
        for name in files:
            total += os.path.getsize(os.path.join(base, name))
            count += 1
    return total, count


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


expected = {s: tree_size(os.path.join(work, "files", s)) for s in ("large", "small")}
rows = []
for data_set in ("large", "small"):
    total, count = expected[data_set]
    for method in methods:
        if only and f"{data_set}/{method}" not in only:
            continue
        archive = os.path.join(work, "archives", f"{data_set}-{method}.zip")
        results = {}
        # Short runs are at the mercy of the page cache's write-back: those are run three times,
        # the tools taking turns, and each tool's fastest run counts.
        for attempt in range(3):
            for tool, make in tools.items():
                if attempt > 0 and (not results[tool][0] or results[tool][4] >= SHORT_RUN):
                    continue
                code, wall, usage, rss = run(make(archive, target))
                ok = code == 0 and tree_size(target) == (total, count)
                cpu = usage.ru_utime + usage.ru_stime
                best = results.get(tool)
                if best is None or (ok and wall < best[4]):
                    results[tool] = (ok, total / wall / 1e6, rss / 1024, cpu / wall, wall)
        shutil.rmtree(target, ignore_errors=True)
        rows.append((data_set, method, results))
        print(f"{data_set}/{method}: " + ", ".join(
            f"{t} {r[1]:.0f} MB/s" if r[0] else f"{t} n/a" for t, r in results.items()), file=sys.stderr)

print()
print("| archive | method | Velmora MB/s | unzip | 7z | bsdtar | fastest single-threaded peer | ratio | Velmora peak RSS |")
print("|---|---|---|---|---|---|---|---|---|")
for data_set, method, results in rows:
    def cell(tool):
        ok, speed, _, cores, _ = results[tool]
        if not ok:
            return "—"
        return f"{speed:.0f}" + (f" ({cores:.1f} cores)" if cores > 1.25 else "")
    peers = [(r[1], t) for t, r in results.items() if t != "velmora" and r[0] and r[3] <= 1.25]
    best = max(peers) if peers else None
    mine = results["velmora"]
    ratio = f"{mine[1] / best[0]:.2f}×" if best and mine[0] else "—"
    best_text = f"{best[1]} {best[0]:.0f}" if best else "—"
    print(f"| {data_set} | {method} | {cell('velmora')} | {cell('unzip')} | {cell('7z')} | {cell('bsdtar')} "
          f"| {best_text} | {ratio} | {mine[2]:.1f} MB |")
