"""Runs the app and the bare window in turns and prints the start-up benchmark's table."""

import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile

velmora, anchor_app, bare = (os.path.abspath(path) for path in sys.argv[1:4])
runs = int(sys.argv[4])
home = tempfile.mkdtemp(prefix="velmora-bench-startup-")
# Every folder the app or WebKit writes lies in the throw-away home; both programs share it, so
# WebKit's own caches are as warm for one as for the other.
env = dict(os.environ, HOME=home, APPDATA=f"{home}/roaming", LOCALAPPDATA=f"{home}/local",
           WINEPREFIX=f"{home}/wine", XDG_DATA_HOME=f"{home}/data", XDG_CACHE_HOME=f"{home}/cache",
           XDG_CONFIG_HOME=f"{home}/config", XDG_STATE_HOME=f"{home}/state")
# The app with the anchor's page in place of its own: what the shell costs, whatever the page.
programs = {"velmora": [velmora, "--bench-startup"], "velmora, anchor page": [anchor_app, "--bench-startup"],
            "bare window": [bare]}


def run(command):
    """(load finished ms, first frame ms, peak RSS MiB) of one start; peak RSS from GNU time in
    the child, counting the app's own process (WebKit's web and network processes are apart)."""
    rss_file = os.path.join(home, "rss")
    out = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", rss_file] + command, env=env,
                         capture_output=True, text=True, timeout=60)
    load = re.search(r"load finished: ([\d.]+) ms", out.stdout)
    frame = re.search(r"first frame painted: ([\d.]+) ms", out.stdout)
    if out.returncode != 0 or not load or not frame:
        sys.exit(f"{command[0]} failed ({out.returncode}): {out.stdout}{out.stderr}")
    with open(rss_file) as f:
        rss = int(f.read().split()[-1]) / 1024
    return float(load.group(1)), float(frame.group(1)), rss


results = {name: [] for name in programs}
try:
    for name, command in programs.items():
        run(command)  # warm-up: the page cache, fontconfig's and WebKit's caches
    for _ in range(runs):
        for name, command in programs.items():
            results[name].append(run(command))
finally:
    shutil.rmtree(home, ignore_errors=True)


def summary(values):
    return f"{statistics.median(values):.0f} ({min(values):.0f}–{max(values):.0f})"


anchor = results["bare window"]
print(f"{runs} starts of each, taking turns; times from the process's start (the system's 10 ms tick)")
print()
print("| program | load finished ms | first frame painted ms | peak RSS MB |")
print("|---|---|---|---|")
for name, rows in results.items():
    print(f"| {name} | {summary([r[0] for r in rows])} | {summary([r[1] for r in rows])} "
          f"| {statistics.median([r[2] for r in rows]):.1f} |")


def ratio(name, column):
    return statistics.median([r[column] for r in results[name]]) / statistics.median([r[column] for r in anchor])


print()
print(f"load finished: {ratio('velmora', 0):.2f}× the bare window; first frame painted: "
      f"{ratio('velmora', 1):.2f}× (goal ≤ 1.2×)")
print(f"the shell alone (the anchor's page): first frame painted {ratio('velmora, anchor page', 1):.2f}× the bare window")
