#!/usr/bin/env python3
"""Reference update service for Archiwum KW: answers the program's update check from a
folder of signed releases and serves their files, so the whole update can be tried on one
machine or hosted by yourself.

Releases folder layout (one folder per version):

    releases/1.0.3.0/ArchiwumKW                 the program
    releases/1.0.3.0/ArchiwumKW.manifest        its manifest and the manifest's signature:
    releases/1.0.3.0/ArchiwumKW.manifest.sig    kwupdate_sign manifest key.pem ArchiwumKW ...
    releases/1.0.3.0/ArchiwumKW-Linux.zip       the stick's bundle (scripts/bundle_release.sh),
    releases/1.0.3.0/ArchiwumKW-Linux.zip.manifest, .manifest.sig    with its own manifest

Check:    GET /akt.php?akc=check&id=QZ&ver=<the asking program's version>[&rodzaj=pakiet]
          (rodzaj=pakiet: the program runs from the stick's bundle and is offered bundles)
Reply:    OK:<version>\\r\\n PLIK:<address of the file>\\r\\n
          MANI:<base64 of the manifest>\\r\\n PODP:<signature of the manifest>\\r\\n
          for the newest signed release HIGHER than the asking version; "BRAK" when there is
          none (a lower one is never offered: withdrawing a bad release means releasing a
          new, higher one).
Download: GET /pliki/<version>/ArchiwumKW or /pliki/<version>/ArchiwumKW-Linux.zip

Run:  python3 tools/update/update_service.py --releases releases --port 8080
then put "Adres=http://127.0.0.1:8080" in section [Aktualizacja] of the program's config.ini.
Behind a TLS proxy give --public-url with the address the program sees.
"""

import argparse
import base64
import http.server
import re
import sys
import urllib.parse
from pathlib import Path

PRODUCT = "QZ"
PROGRAM = "ArchiwumKW"
BUNDLE = "ArchiwumKW-Linux.zip"
VERSION = re.compile(r"^\d+(\.\d+)*$")


def version_key(text):
    """The version as a tuple of numbers, or None when it is not numbers with dots."""
    if not VERSION.match(text or "") or len(text) > 100:
        return None
    return tuple(int(p) for p in text.split("."))


def release_for(releases: Path, asking: str, name: str = PROGRAM):
    """(version, manifest text, signature) of the newest signed release higher than
    `asking`, or None."""
    asked = version_key(asking)
    if asked is None:
        return None
    found = []
    for folder in releases.iterdir() if releases.is_dir() else []:
        key = version_key(folder.name)
        program = folder / name
        manifest = folder / (name + ".manifest")
        signature = folder / (name + ".manifest.sig")
        if key is None or not (program.is_file() and manifest.is_file() and signature.is_file()):
            continue
        # Trailing zeros do not make a version higher: 1.0.3 and 1.0.3.0 are one version.
        width = max(len(key), len(asked))
        if key + (0,) * (width - len(key)) > asked + (0,) * (width - len(asked)):
            found.append((key, folder))
    if not found:
        return None
    folder = max(found)[1]
    return (folder.name, (folder / (name + ".manifest")).read_bytes(),
            (folder / (name + ".manifest.sig")).read_text(encoding="ascii").strip())


def make_handler(releases: Path, public_url: str):
    class Handler(http.server.BaseHTTPRequestHandler):
        server_version = "ArchiwumKW-aktualizacje/1.0"

        def send(self, status, body: bytes, kind="text/plain; charset=utf-8"):
            self.send_response(status)
            self.send_header("Content-Type", kind)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def do_GET(self):
            url = urllib.parse.urlsplit(self.path)
            if url.path == "/akt.php":
                query = urllib.parse.parse_qs(url.query)
                asking = query.get("ver", [""])
                kind = query.get("rodzaj", ["program"])
                if query.get("akc") != ["check"] or query.get("id") != [PRODUCT] \
                        or len(asking) != 1 or version_key(asking[0]) is None \
                        or kind not in (["program"], ["pakiet"]):
                    self.send(400, b"ERR:nieznane zapytanie\r\n")
                    return
                name = BUNDLE if kind == ["pakiet"] else PROGRAM
                release = release_for(releases, asking[0], name)
                if release is None:
                    self.send(200, b"BRAK\r\n")
                    return
                version, manifest, signature = release
                reply = (f"OK:{version}\r\n"
                         f"PLIK:{public_url}/pliki/{version}/{name}\r\n"
                         f"MANI:{base64.b64encode(manifest).decode('ascii')}\r\n"
                         f"PODP:{signature}\r\n")
                self.send(200, reply.encode("ascii"))
                return
            parts = url.path.split("/")
            if len(parts) == 4 and parts[1] == "pliki" and VERSION.match(parts[2]) \
                    and parts[3] in (PROGRAM, BUNDLE):
                program = releases / parts[2] / parts[3]
                if program.is_file():
                    self.send(200, program.read_bytes(), "application/octet-stream")
                    return
            self.send(404, b"brak\r\n")

    return Handler


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--releases", type=Path, default=Path("releases"))
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=8080, help="0 picks a free port")
    parser.add_argument("--public-url", help="address the program reaches this service at")
    args = parser.parse_args(argv)
    server = http.server.ThreadingHTTPServer((args.host, args.port), None)
    public_url = (args.public_url or f"http://{args.host}:{server.server_port}").rstrip("/")
    server.RequestHandlerClass = make_handler(args.releases, public_url)
    print(f"serving {args.releases} at {public_url}", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
