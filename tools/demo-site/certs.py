"""A certificate authority of the demo's own, made at start with the openssl command line.

The server certificate names every loopback address and host name the demo answers on, so the
app's TLS checks pass for the site, the GitHub stand-in and each probed address alike.
"""

import subprocess
from pathlib import Path


def _openssl(*args: str) -> None:
    subprocess.run(["openssl", *args], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


def make_certificates(folder: Path, hosts: list[str], addresses: list[str]) -> tuple[Path, Path, Path]:
    """Returns (CA certificate, server certificate, server key)."""
    ca_key, ca_cert = folder / "ca.key", folder / "ca.pem"
    key, request, cert = folder / "server.key", folder / "server.csr", folder / "server.pem"
    # EC keys: generated in milliseconds, so a fresh CA per start costs nothing.
    _openssl("ecparam", "-name", "prime256v1", "-genkey", "-noout", "-out", str(ca_key))
    _openssl("req", "-x509", "-new", "-key", str(ca_key), "-sha256", "-days", "2",
             "-subj", "/CN=Velmora demo CA", "-addext", "basicConstraints=critical,CA:TRUE",
             "-addext", "keyUsage=critical,keyCertSign,cRLSign", "-out", str(ca_cert))
    _openssl("ecparam", "-name", "prime256v1", "-genkey", "-noout", "-out", str(key))
    _openssl("req", "-new", "-key", str(key), "-subj", "/CN=localhost", "-out", str(request))
    names = [f"DNS:{h}" for h in hosts] + [f"IP:{a}" for a in addresses]
    extensions = folder / "server.ext"
    extensions.write_text(
        "basicConstraints=CA:FALSE\n"
        "keyUsage=critical,digitalSignature\n"
        "extendedKeyUsage=serverAuth\n"
        f"subjectAltName={','.join(names)}\n"
    )
    _openssl("x509", "-req", "-in", str(request), "-CA", str(ca_cert), "-CAkey", str(ca_key),
             "-CAcreateserial", "-days", "2", "-sha256", "-extfile", str(extensions), "-out", str(cert))
    return ca_cert, cert, key
