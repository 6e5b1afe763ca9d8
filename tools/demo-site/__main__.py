"""Velmora's local demo: a stand-in for the maker's site and GitHub on loopback, for demos and
tests only.

    python3 tools/demo-site [--rate BYTES_PER_SECOND] [--dir FOLDER]

It makes a CA of its own, the packages and an empty hosts file, listens on loopback over HTTPS,
and prints one `export NAME=VALUE` line per environment override that points Velmora at it; the
last line is the one of VELMORA_ELEVATE. Then it serves until it gets SIGTERM or SIGINT.
"""

import argparse
import shlex
import shutil
import signal
import sys
import tempfile
import threading
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

import catalog  # noqa: E402
import certs  # noqa: E402
import packages  # noqa: E402
import server  # noqa: E402

GITHUB_HOST = "localhost"
# 127.0.0.1 is what the system resolver gives for the GitHub host; the two resolvers add the
# others. 127.0.0.9 has no listener: a candidate that fails is dropped silently.
ADDRESSES = ["127.0.0.1", "127.0.0.2", "127.0.0.3", "::1"]
PROBE_DELAYS = {"127.0.0.1": 0.080, "::1": 0.080, "127.0.0.2": 0.010, "127.0.0.3": 0.160}
DOH = {
    "/resolve": [(5, "github.demo.localhost."), (1, "127.0.0.2"), (1, "127.0.0.9")],
    "/dns-query": [(1, "127.0.0.1"), (1, "127.0.0.3"), (1, "not-an-address")],
}
DIRECT_LINKS = {
    "liros-brush-pack.dat": 3 * 1024 * 1024,
    "liros-tutorial-video.mp4": 48 * 1024 * 1024,
}
HOSTS_TEXT = "127.0.0.1\tlocalhost\n::1\tlocalhost ip6-localhost ip6-loopback\n"


def main() -> int:
    parser = argparse.ArgumentParser(prog="demo-site", description=__doc__.splitlines()[0])
    parser.add_argument("--rate", type=int, default=1_500_000,
                        help="bytes per second of every download (0: unlimited); default 1500000")
    parser.add_argument("--dir", help="folder for the CA, packages and hosts file (default: a temporary one)")
    options = parser.parse_args()

    missing = packages.check_tools()
    if missing:
        print(f"demo-site: {missing} is missing (Debian: gcc-mingw-w64-x86-64, binutils-mingw-w64-x86-64)",
              file=sys.stderr)
        return 1

    # Stopping at any point, setup included, still removes what was made.
    for sig in (signal.SIGTERM, signal.SIGINT):
        signal.signal(sig, _stop)
    own_folder = options.dir is None
    folder = Path(options.dir or tempfile.mkdtemp(prefix="velmora-demo-site-"))
    folder.mkdir(parents=True, exist_ok=True)
    try:
        return serve(folder, options.rate)
    except Stopped:
        return 0
    finally:
        if own_folder:
            shutil.rmtree(folder, ignore_errors=True)


class Stopped(Exception):
    pass


def _stop(*_):
    raise Stopped()


def serve(folder: Path, rate: int) -> int:
    ca, cert, key = certs.make_certificates(folder, [GITHUB_HOST, "*.localhost"],
                                            [a for a in ADDRESSES] + ["127.0.0.9"])
    files = packages.build_all(folder / "files", catalog.PRODUCTS, DIRECT_LINKS)
    hosts = folder / "hosts"
    hosts.write_text(HOSTS_TEXT)

    context = server.tls_context(cert, key)
    state = server.DemoState(files, "", "", GITHUB_HOST, rate, DOH, PROBE_DELAYS)
    port, servers = server.listen_all(ADDRESSES, {"::1"}, context, state)
    state.site = f"https://127.0.0.1:{port}"
    state.github = f"https://{GITHUB_HOST}:{port}"

    threads = [threading.Thread(target=s.serve_forever, kwargs={"poll_interval": 0.2}, daemon=True) for s in servers]
    for t in threads:
        t.start()

    exports = [
        ("VELMORA_OFFICIAL_SITE", state.site),
        ("VELMORA_GITHUB_API", state.github),
        ("VELMORA_GITHUB_HOST", GITHUB_HOST),
        ("VELMORA_PROBE_PORT", str(port)),
        ("VELMORA_DOH_ALI", f"{state.github}/resolve"),
        ("VELMORA_DOH_TENCENT", f"{state.github}/dns-query"),
        ("VELMORA_CA_FILE", str(ca)),
        ("VELMORA_HOSTS_FILE", str(hosts)),
        ("VELMORA_ELEVATE", ""),
    ]
    print(f"demo-site: serving on port {port}; direct links to try in the My panel:", file=sys.stderr)
    for name in DIRECT_LINKS:
        print(f"demo-site:   {state.site}/files/{name}", file=sys.stderr)
    for name, value in exports:
        print(f"export {name}={shlex.quote(value)}")
    sys.stdout.flush()

    try:
        threading.Event().wait()
    finally:
        for s in servers:
            s.shutdown()
            s.server_close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
