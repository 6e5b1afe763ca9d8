"""The HTTPS server: one handler answers for the maker's site, the GitHub REST API, the
download hosts, the two DNS JSON resolvers and the GitHub website that the repair probes."""

import json
import re
import socket
import ssl
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs, urlsplit

import catalog

CHUNK = 32 * 1024


class DemoState:
    def __init__(self, files, site: str, github: str, github_host: str, rate: int, doh: dict, delays: dict):
        self.files = files          # served name -> ServedFile
        self.site = site            # base of the maker's site
        self.github = github        # base of the GitHub API and download host
        self.github_host = github_host
        self.rate = rate            # bytes per second of every file download, 0 for no limit
        self.doh = doh              # resolver path -> list of (type, data)
        self.delays = delays        # local address -> seconds before the probed home page answers
        self.log_lock = threading.Lock()
        self.log = []


class Handler(BaseHTTPRequestHandler):
    server_version = "LirosDemo/1.0"
    protocol_version = "HTTP/1.1"

    @property
    def demo(self) -> DemoState:
        return self.server.demo

    def log_message(self, format, *args):  # noqa: A002 - the base class's name
        pass

    def send_json(self, status: int, value) -> None:
        body = json.dumps(value, ensure_ascii=False).encode()
        self.send_response(status)
        self.send_header("Content-Type", "application/json; charset=utf-8")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def send_text(self, status: int, text: str, kind: str = "text/plain; charset=utf-8") -> None:
        body = text.encode()
        self.send_response(status)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):  # noqa: N802 - the base class's name
        url = urlsplit(self.path)
        with self.demo.log_lock:
            self.demo.log.append(self.path)
        path = url.path
        if path == "/api/products.json":
            return self.send_json(200, catalog.manifest(self.demo.site, self.demo.github, self.demo.files))
        m = re.fullmatch(r"/repos/([^/]+/[^/]+)/releases/latest", path)
        if m:
            release = catalog.release(m.group(1), self.demo.github, self.demo.files)
            if release is None:
                return self.send_json(404, {"message": "Not Found"})
            return self.send_json(200, release)
        if path in self.demo.doh:
            return self.answer_dns(path, parse_qs(url.query))
        name = catalog.asset_file(path)
        if name is None and path.startswith("/downloads/"):
            name = path[len("/downloads/"):]
        if name is None and path.startswith("/files/"):
            name = path[len("/files/"):]
        if name is not None:
            served = self.demo.files.get(name)
            if served is None:
                return self.send_text(404, "not found\n")
            return self.send_file(served)
        if path == "/":
            return self.home_page()
        return self.send_text(404, "not found\n")

    def answer_dns(self, path: str, query) -> None:
        name = (query.get("name") or [""])[0]
        if name != self.demo.github_host or (query.get("type") or [""])[0] != "A":
            return self.send_json(200, {"Status": 3, "Answer": []})
        answers = [{"name": name + ".", "type": t, "TTL": 60, "data": d} for t, d in self.demo.doh[path]]
        return self.send_json(200, {"Status": 0, "TC": False, "Question": [{"name": name + ".", "type": 1}],
                                    "Answer": answers})

    def home_page(self) -> None:
        # Each local address answers after its own delay, so the probe has a ranking to show.
        local = self.connection.getsockname()[0]
        time.sleep(self.demo.delays.get(local, 0.0))
        self.send_text(200, "<!doctype html><title>Liros demo</title><p>Liros demo site</p>\n",
                       "text/html; charset=utf-8")

    def send_file(self, served) -> None:
        size = served.size
        start = 0
        ranged = self.headers.get("Range", "")
        m = re.fullmatch(r"bytes=(\d+)-", ranged.strip())
        if m:
            start = int(m.group(1))
            if start >= size:
                self.send_response(416)
                self.send_header("Content-Range", f"bytes */{size}")
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
            self.send_response(206)
            self.send_header("Content-Range", f"bytes {start}-{size - 1}/{size}")
        else:
            self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(size - start))
        self.send_header("Accept-Ranges", "bytes")
        self.end_headers()
        began = time.monotonic()
        sent = 0
        try:
            with served.path.open("rb") as f:
                f.seek(start)
                while True:
                    block = f.read(CHUNK)
                    if not block:
                        break
                    self.wfile.write(block)
                    sent += len(block)
                    if self.demo.rate > 0:
                        ahead = sent / self.demo.rate - (time.monotonic() - began)
                        if ahead > 0:
                            time.sleep(ahead)
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
            self.close_connection = True


class DemoServer(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = False

    def __init__(self, address: str, port: int, context: ssl.SSLContext, demo: DemoState):
        self.address_family = socket.AF_INET6 if ":" in address else socket.AF_INET
        self.demo = demo
        self.context = context
        super().__init__((address, port), Handler)

    def get_request(self):
        sock, peer = self.socket.accept()
        # Small answers go out at once: without this, delayed ACKs add 40 ms to every probe.
        sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        return sock, peer

    def finish_request(self, request, client_address):
        # The handshake runs on the request's own thread, so a slow client never blocks accept.
        try:
            request.settimeout(30)
            tls = self.context.wrap_socket(request, server_side=True)
        except (ssl.SSLError, OSError):
            request.close()
            return
        try:
            self.RequestHandlerClass(tls, client_address, self)
        finally:
            try:
                tls.close()
            except OSError:
                pass


def tls_context(cert, key) -> ssl.SSLContext:
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.minimum_version = ssl.TLSVersion.TLSv1_2
    context.load_cert_chain(str(cert), str(key))
    return context


def listen_all(addresses: list[str], optional: set[str], context, demo: DemoState) -> tuple[int, list[DemoServer]]:
    """Binds every address on one free port (the probe needs the same port on each)."""
    last_error = None
    for _ in range(20):
        servers = []
        try:
            first = DemoServer(addresses[0], 0, context, demo)
            servers.append(first)
            port = first.server_address[1]
            for address in addresses[1:]:
                try:
                    servers.append(DemoServer(address, port, context, demo))
                except OSError:
                    if address not in optional:
                        raise
            return port, servers
        except OSError as error:
            last_error = error
            for s in servers:
                s.server_close()
    raise RuntimeError(f"no free port for the demo site: {last_error}")
