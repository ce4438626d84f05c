#!/usr/bin/env python3
"""Reference update service for Archiwum KW: answers the program's update check from a
folder of signed releases and serves their files, so the whole update can be tried on one
machine or hosted by yourself.

Releases folder layout (one folder per version, the newest by number is offered):

    releases/1.0.3.0/ArchiwumKW        the program
    releases/1.0.3.0/ArchiwumKW.sig    its signature: kwupdate_sign sign key.pem ArchiwumKW

Check:    GET /akt.php?akc=check&id=QZ&ver=<version>
Reply:    OK:<newest version>\\r\\n PLIK:<address of the file>\\r\\n PODP:<signature>\\r\\n
          (the program compares the version with its own; "BRAK" when nothing is released)
Download: GET /pliki/<version>/ArchiwumKW

Run:  python3 tools/update/update_service.py --releases releases --port 8080
then put "Adres=http://127.0.0.1:8080" in section [Aktualizacja] of the program's config.ini.
Behind a TLS proxy give --public-url with the address the program sees.
"""

import argparse
import http.server
import re
import sys
import urllib.parse
from pathlib import Path

PRODUCT = "QZ"
PROGRAM = "ArchiwumKW"
VERSION = re.compile(r"^\d+(\.\d+)*$")


def newest_release(releases: Path):
    """(version, program path, signature text) of the newest signed release, or None."""
    found = []
    for folder in releases.iterdir() if releases.is_dir() else []:
        program = folder / PROGRAM
        signature = folder / (PROGRAM + ".sig")
        if VERSION.match(folder.name) and program.is_file() and signature.is_file():
            found.append((tuple(int(p) for p in folder.name.split(".")), folder.name))
    if not found:
        return None
    version = max(found)[1]
    folder = releases / version
    signature = (folder / (PROGRAM + ".sig")).read_text(encoding="ascii").strip()
    return version, folder / PROGRAM, signature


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
                if query.get("akc") != ["check"] or query.get("id") != [PRODUCT]:
                    self.send(400, b"ERR:nieznane zapytanie\r\n")
                    return
                release = newest_release(releases)
                if release is None:
                    self.send(200, b"BRAK\r\n")
                    return
                version, _, signature = release
                reply = (f"OK:{version}\r\n"
                         f"PLIK:{public_url}/pliki/{version}/{PROGRAM}\r\n"
                         f"PODP:{signature}\r\n")
                self.send(200, reply.encode("ascii"))
                return
            parts = url.path.split("/")
            if len(parts) == 4 and parts[1] == "pliki" and VERSION.match(parts[2]) \
                    and parts[3] == PROGRAM:
                program = releases / parts[2] / PROGRAM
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
