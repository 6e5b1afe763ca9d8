"""The Wine smoke: velmora.exe driven through `velmora.exe call` (and one `bridge` session where
commands share a download) against the demo site, in the Wine prefix that tests/windows/lane made.

    python3 smoke.py BUILD_DIR SOURCE_DIR

The environment names the prefix (WINEPREFIX) and the loader (VELMORA_WINE). Every check prints
one line; the first failure ends the run with exit code 1.

HTTPS: the demo site's CA reaches the program through VELMORA_CA_FILE. Wine's Schannel checks no
server certificate at all (a self-signed one for another name is accepted), so trusting the CA in
the prefix's certificate store would prove nothing; with a CA file, curl checks the chain itself
through Wine's crypt32, which the smoke shows by failing with another CA. That check matches DNS
names only, so the site is reached as "localhost", never by its address.
"""

import hashlib
import json
import os
import shlex
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

BUILD = Path(sys.argv[1]).resolve()
SOURCE = Path(sys.argv[2]).resolve()
PREFIX = Path(os.environ["WINEPREFIX"])
WINE = os.environ["VELMORA_WINE"]
VELMORA = BUILD / "velmora.exe"
READ_SHORTCUT = BUILD / "tests" / "windows" / "smoke" / "read_shortcut.exe"
PRODUCT = "lumen-sketch"  # GitHub channel: a portable ZIP with a digest in the manifest
EXE_NAME = "LumenSketch.exe"
TARGET = "C:\\users\\Public\\应用\\Lumen 画板"  # a Chinese folder name with a space


class SmokeFailure(Exception):
    pass


def check(condition, what, detail=""):
    if not condition:
        raise SmokeFailure(f"{what}{': ' + str(detail) if detail else ''}")
    print(f"smoke: {what}")


def windows_path(path: Path) -> str:
    """Wine's drive Z: is the build machine's root."""
    return "Z:" + str(path).replace("/", "\\")


def local_path(path: str) -> Path:
    """The build machine's path of a Windows path on drive C: of the prefix."""
    assert path[:3].upper() == "C:\\", path
    return PREFIX / "drive_c" / Path(*path[3:].split("\\"))


def wine(program, *args, env=None, stdin=None):
    return subprocess.run([WINE, str(program), *args], env=env or os.environ, input=stdin,
                          capture_output=True, timeout=180)


def call(env, name, args=None, follow=False):
    extra = ["--follow"] if follow else []
    run = wine(VELMORA, "call", name, json.dumps(args or {}, ensure_ascii=False), *extra, env=env)
    if b"\r\n" in run.stdout:
        raise SmokeFailure(f"{name}: a carriage return in the output of the command line")
    return run


def call_json(env, name, args=None):
    run = call(env, name, args)
    if run.returncode != 0:
        raise SmokeFailure(f"{name} failed ({run.returncode}): {run.stderr.decode(errors='replace')}")
    return json.loads(run.stdout)


class Bridge:
    """One `velmora.exe bridge`, answering requests and sending progress events as JSON lines."""

    def __init__(self, env):
        self.process = subprocess.Popen([WINE, str(VELMORA), "bridge"], env=env, stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE)
        self.next_id = 1
        self.events = []

    def send(self, cmd, args):
        request = {"id": self.next_id, "cmd": cmd, "args": args}
        self.next_id += 1
        self.process.stdin.write((json.dumps(request, ensure_ascii=False) + "\n").encode())
        self.process.stdin.flush()
        return request["id"]

    def read(self):
        line = self.process.stdout.readline()
        if not line:
            raise SmokeFailure("the bridge ended early")
        return json.loads(line)

    def ask(self, cmd, args):
        wanted = self.send(cmd, args)
        while True:
            message = self.read()
            if "event" in message:
                self.events.append(message["payload"])
            elif message.get("id") == wanted:
                if "err" in message:
                    raise SmokeFailure(f"{cmd}: {message['err']}")
                return message["ok"]

    def wait_final(self, download_id):
        while True:
            for event in self.events:
                if event["downloadId"] == download_id and event["state"] not in ("pending", "running"):
                    return event
            message = self.read()
            if "event" in message:
                self.events.append(message["payload"])

    def close(self):
        self.process.stdin.close()
        self.process.wait(timeout=60)


def start_demo_site(folder: Path):
    out = open(folder / "site.env", "w+")
    site = subprocess.Popen([sys.executable, str(SOURCE / "tools" / "demo-site"), "--rate", "0",
                             "--dir", str(folder / "site")], stdout=out, stderr=subprocess.DEVNULL)
    deadline = time.monotonic() + 120
    while time.monotonic() < deadline:
        out.seek(0)
        text = out.read()
        if "VELMORA_ELEVATE=" in text:
            exports = {}
            for line in text.splitlines():
                name, _, value = line.removeprefix("export ").partition("=")
                exports[name] = shlex.split(value)[0] if value else ""
            return site, exports
        if site.poll() is not None:
            break
        time.sleep(0.1)
    site.kill()
    raise SmokeFailure("the demo site did not start")


def sha256(path: Path) -> str:
    return hashlib.sha256(path.read_bytes()).hexdigest()


def smoke(folder: Path, exports: dict):
    port = exports["VELMORA_PROBE_PORT"]
    site = f"https://localhost:{port}"
    demo_files = folder / "site" / "files"
    hosts = PREFIX / "drive_c" / "velmora-smoke" / "hosts"
    hosts.parent.mkdir(parents=True, exist_ok=True)
    original_hosts = (folder / "site" / "hosts").read_bytes()
    hosts.write_bytes(original_hosts)
    env = dict(os.environ)
    env.update({
        "VELMORA_OFFICIAL_SITE": site,
        "VELMORA_GITHUB_API": site,
        "VELMORA_GITHUB_HOST": "localhost",
        "VELMORA_PROBE_PORT": port,
        "VELMORA_DOH_ALI": f"{site}/resolve",
        "VELMORA_DOH_TENCENT": f"{site}/dns-query",
        "VELMORA_CA_FILE": windows_path(Path(exports["VELMORA_CA_FILE"])),
        "VELMORA_HOSTS_FILE": "C:\\velmora-smoke\\hosts",
    })

    run = wine(VELMORA, "--version", env=env)
    check(run.returncode == 0 and run.stdout == b"Velmora 1.0.0\n", "--version, one line without a carriage return",
          run.stdout)

    settings = call_json(env, "get_settings")
    downloads = local_path(settings["downloadDir"])
    check(settings["downloadDir"].endswith("\\AppData\\Local\\Velmora\\downloads"),
          "the download folder is under LOCALAPPDATA", settings["downloadDir"])

    catalog = call_json(env, "fetch_catalog", {"force": True})
    ids = [p["id"] for p in catalog["products"]]
    check(not catalog["offline"] and "lumen-sketch" in ids and "ledger-note" in ids,
          "fetch_catalog reads the manifest and the releases over HTTPS", ids)
    product = next(p for p in catalog["products"] if p["id"] == PRODUCT)
    check(product["versionSource"] == "GitHub" and product["github"]["sha256"],
          "the release completes the GitHub channel, the manifest gives its digest", product["github"])

    other_ca = folder / "other-ca.pem"
    subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                    "-nodes", "-keyout", str(folder / "other-ca.key"), "-out", str(other_ca), "-days", "1",
                    "-subj", "/CN=Another CA"], check=True, capture_output=True)
    strict = dict(env, VELMORA_CA_FILE=windows_path(other_ca))
    check(call_json(strict, "fetch_catalog", {"force": True})["offline"],
          "with another CA the certificate is refused and the cached catalog is served offline")

    run = call(env, "start_download", {"productId": PRODUCT, "channel": "github"}, follow=True)
    lines = [json.loads(line) for line in run.stdout.splitlines()]
    check(run.returncode == 0 and lines[-1]["state"] == "done", "start_download --follow ends done",
          run.stderr.decode(errors="replace") or lines[-1])
    archive = downloads / product["github"]["url"].rsplit("/", 1)[1]
    check(archive.is_file() and sha256(archive) == product["github"]["sha256"],
          "the package on disk has the manifest's digest", archive)

    bridge = Bridge(env)
    try:
        started = bridge.ask("start_download", {"productId": PRODUCT, "channel": "github"})
        final = bridge.wait_final(started["downloadId"])
        check(final["state"] == "done", "in one bridge session the complete file is verified again", final)
        check(bridge.ask("extract_portable", {"downloadId": started["downloadId"], "targetDir": TARGET}) is True,
              "extract_portable into a Chinese folder")
        result = bridge.ask("create_shortcuts", {"productId": PRODUCT, "targetDir": TARGET, "startMenu": True,
                                                 "desktop": True, "taskbar": True})
        check(result == {"startMenu": True, "desktop": True, "taskbar": True, "messages": []},
              "create_shortcuts saves all three", result)
    finally:
        bridge.close()
    extracted = local_path(TARGET) / EXE_NAME
    check(extracted.is_file(), "the product's files carry the Chinese folder name on disk", extracted)

    profile = settings["downloadDir"].split("\\AppData\\")[0]
    links = [
        profile + "\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Liros工作室\\Lumen Sketch.lnk",
        profile + "\\Desktop\\Lumen Sketch.lnk",
        profile + "\\AppData\\Roaming\\Microsoft\\Internet Explorer\\Quick Launch\\User Pinned\\TaskBar\\Lumen Sketch.lnk",
    ]
    executable = TARGET + "\\" + EXE_NAME
    for link in links:
        run = wine(READ_SHORTCUT, link, env=env)
        check(run.returncode == 0 and run.stdout.decode().splitlines()[:3] == [executable, TARGET, executable + ",0"],
              "the .lnk reads back with target, folder and icon: " + link.rsplit("\\", 2)[-2], run.stdout.decode())

    for key, view, values in [
        ("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\LedgerNote", "64",
         {"DisplayName": "Ledger Note", "DisplayVersion": "1.5.3"}),
        ("HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\AtlasDraw", "32",
         {"DisplayName": "Atlas Draw", "DisplayVersion": "1.8.0", "InstallLocation": "C:\\Program Files (x86)\\Atlas"}),
    ]:
        for name, value in values.items():
            added = wine("reg", "add", key, "/v", name, "/d", value, "/f", "/reg:" + view, env=env)
            if added.returncode != 0:
                raise SmokeFailure(f"reg add {key}: {added.stdout!r}")
    installed = {app["productId"]: app for app in call_json(env, "list_installed")}
    check(installed.get("ledger-note", {}).get("version") == "1.5.3"
          and installed["ledger-note"]["source"] == "registry", "list_installed finds the user's uninstall entry",
          installed)
    check(installed.get("atlas-draw", {}).get("version") == "1.8.0", "and the machine's 32-bit one", installed)
    check(installed.get(PRODUCT, {}).get("version") == "2.4.1" and installed[PRODUCT]["executable"] == executable,
          "the extracted product is recorded with its executable's product version", installed.get(PRODUCT))

    link_name = "liros-brush-pack.dat"
    run = call(env, "start_custom_download", {"url": f"{site}/files/{link_name}"}, follow=True)
    check(run.returncode == 0 and json.loads(run.stdout.splitlines()[-1])["state"] == "done",
          "start_custom_download --follow ends done", run.stderr.decode(errors="replace"))
    check((downloads / link_name).read_bytes() == (demo_files / link_name).read_bytes(),
          "the direct download is byte for byte the served file")

    probes = call_json(env, "fix_github_probe")
    check(probes and all(p["latencyMs"] >= 0 for p in probes), "fix_github_probe measures the candidates",
          [p["ip"] for p in probes])
    best = probes[0]["ip"]
    check(call_json(env, "fix_github_apply", {"ip": best}) is not None, "fix_github_apply through the elevation")
    applied = hosts.read_bytes().decode()
    check("# Velmora GitHub Begin" in applied and f"{best} localhost" in applied.replace("\t", " "),
          "the hosts file holds the block", applied)
    status = call_json(env, "fix_github_status")
    check(status["applied"] and status["ip"] == best, "fix_github_status reads it back", status)
    call_json(env, "fix_github_restore")
    check(hosts.read_bytes() == original_hosts.replace(b"\n", b"\r\n"),
          "fix_github_restore gives back the other lines, ended by CR LF", hosts.read_bytes())


def main() -> int:
    folder = Path(tempfile.mkdtemp(prefix="velmora-smoke-"))
    site = None
    try:
        site, exports = start_demo_site(folder)
        smoke(folder, exports)
        return 0
    except SmokeFailure as failure:
        print(f"smoke: FAILED: {failure}", file=sys.stderr)
        return 1
    finally:
        if site:
            site.terminate()
            site.wait(timeout=30)
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
