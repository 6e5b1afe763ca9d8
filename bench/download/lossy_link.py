"""A slow, lossy link between two network namespaces made for the benchmark: the client's and the
server's, each with a tap device on a VDE switch of its own, the two switches joined by wirefilter
(delay each way, loss). The kernel here has no netem, so the link's faults are made in user space.
Nothing leaves the two namespaces: they have no route but the link, and are removed at the end.

    with LossyLink(work, delay_ms=75, loss_percent=1) as link:
        link.run_in_server([...])          # Popen in the server's namespace
        link.client_argv([...])            # argv prefix that runs a command in the client's
"""

import itertools
import os
import shutil
import subprocess
import time

_links = itertools.count()

CLIENT_ADDRESS = "10.77.0.1"
SERVER_ADDRESS = "10.77.0.2"


def _run(argv):
    subprocess.run(argv, check=True, capture_output=True)


class LossyLink:
    def __init__(self, work, delay_ms, loss_percent):
        for tool in ("ip", "vde_switch", "wirefilter"):
            if not shutil.which(tool):
                raise SystemExit(f"{tool} is needed for the lossy link (Debian's iproute2 and vde2)")
        if os.geteuid() != 0:
            raise SystemExit("the lossy link makes network namespaces: run the benchmark as root")
        self.delay_ms, self.loss_percent = delay_ms, loss_percent
        suffix = f"{os.getpid()}-{next(_links)}"
        self.client_ns, self.server_ns = f"velmora-bench-client-{suffix}", f"velmora-bench-server-{suffix}"
        self.folder = os.path.join(work, f"link-{suffix}")
        self.pid_files = []

    def __enter__(self):
        os.makedirs(self.folder, exist_ok=True)
        try:
            for ns, side, address in ((self.client_ns, "client", CLIENT_ADDRESS),
                                      (self.server_ns, "server", SERVER_ADDRESS)):
                _run(["ip", "netns", "add", ns])
                pid_file = os.path.join(self.folder, f"{side}-switch.pid")
                self.pid_files.append(pid_file)
                # The switch opens its tap inside the namespace it runs in.
                _run(["ip", "netns", "exec", ns, "vde_switch", "-s", os.path.join(self.folder, side), "-t",
                      f"tap-{side}", "-d", "-p", pid_file])
                self._wait_for(os.path.join(self.folder, side, "ctl"))
                _run(["ip", "netns", "exec", ns, "sh", "-c",
                      f"ip link set lo up && ip addr add {address}/24 dev tap-{side} && ip link set tap-{side} up"])
            pid_file = os.path.join(self.folder, "wirefilter.pid")
            self.pid_files.append(pid_file)
            # wirefilter delays a packet once on each of its two plugs: half the delay on each makes
            # the one-way delay asked for (seen: -d 75 gives a 300 ms round trip).
            _run(["wirefilter", "-v", f"{self.folder}/client:{self.folder}/server", "-d", f"{self.delay_ms / 2:g}",
                  "-l", str(self.loss_percent), "--daemon", "--pidfile", pid_file])
            self._wait_for(pid_file)
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def __exit__(self, *_):
        pids = []
        for pid_file in self.pid_files:
            try:
                with open(pid_file) as f:
                    pids.append(int(f.read().strip()))
                os.kill(pids[-1], 15)
            except (OSError, ValueError):
                pass
        for pid in pids:  # daemons, not our children: wait until they are gone
            for _ in range(200):
                try:
                    os.kill(pid, 0)
                except OSError:
                    break
                time.sleep(0.025)
        for ns in (self.client_ns, self.server_ns):
            subprocess.run(["ip", "netns", "del", ns], capture_output=True)
        shutil.rmtree(self.folder, ignore_errors=True)

    @staticmethod
    def _wait_for(path):
        for _ in range(200):
            if os.path.exists(path):
                return
            time.sleep(0.025)
        raise SystemExit(f"the lossy link did not come up ({path} missing)")

    def client_argv(self, argv):
        return ["ip", "netns", "exec", self.client_ns] + list(argv)

    def run_in_server(self, argv, **kwargs):
        return subprocess.Popen(["ip", "netns", "exec", self.server_ns] + list(argv), **kwargs)
