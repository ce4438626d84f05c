#!/usr/bin/env python3
"""The reference update service and the signing tool together: a release whose manifest the
tool signed is offered only to programs older than it, with its manifest and signature, is
served byte for byte, and verifies only untouched and with the maker's key.
Usage: test_update_service.py <kwupdate_sign>"""

import base64
import shutil
import subprocess
import sys
import tempfile
import threading
import unittest
import urllib.error
import urllib.request
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import update_service  # noqa: E402

SIGN_TOOL = None


def run(*args):
    return subprocess.run([SIGN_TOOL, *map(str, args)], capture_output=True, text=True)


class ServiceTest(unittest.TestCase):
    def setUp(self):
        self.dir = Path(tempfile.mkdtemp())
        self.addCleanup(shutil.rmtree, self.dir)
        self.key = self.dir / "klucz.pem"
        made = run("keygen", self.key)
        self.assertEqual(made.returncode, 0, made.stderr)
        self.public = made.stdout.strip()
        self.releases = self.dir / "releases"
        for version, content in (("1.0.2.0", b"old"), ("1.0.9.0", b"between"),
                                 ("1.0.10.0", b"\x7fELF newest")):
            folder = self.releases / version
            folder.mkdir(parents=True)
            (folder / "ArchiwumKW").write_bytes(content)
            made = run("manifest", self.key, folder / "ArchiwumKW", "--version", version)
            self.assertEqual(made.returncode, 0, made.stderr)
        # Unsigned releases are never offered.
        (self.releases / "2.0.0.0").mkdir()
        (self.releases / "2.0.0.0" / "ArchiwumKW").write_bytes(b"unsigned")

        server = update_service.http.server.ThreadingHTTPServer(("127.0.0.1", 0), None)
        self.base = f"http://127.0.0.1:{server.server_port}"
        server.RequestHandlerClass = update_service.make_handler(self.releases, self.base)
        threading.Thread(target=server.serve_forever, daemon=True).start()
        self.addCleanup(server.server_close)
        self.addCleanup(server.shutdown)

    def get(self, path):
        try:
            with urllib.request.urlopen(self.base + path, timeout=10) as reply:
                return reply.status, reply.read()
        except urllib.error.HTTPError as error:
            return error.code, error.read()

    def check(self, version):
        return self.get(f"/akt.php?akc=check&id=QZ&ver={version}")

    def test_offers_the_newest_signed_release_and_serves_it(self):
        status, body = self.check("1.0.2.0")
        self.assertEqual(status, 200)
        lines = body.decode("ascii").split("\r\n")
        self.assertEqual(lines[0], "OK:1.0.10.0")
        self.assertEqual(lines[1], f"PLIK:{self.base}/pliki/1.0.10.0/ArchiwumKW")
        folder = self.releases / "1.0.10.0"
        self.assertEqual(base64.b64decode(lines[2].removeprefix("MANI:")),
                         (folder / "ArchiwumKW.manifest").read_bytes())
        self.assertEqual(lines[3], "PODP:" + (folder / "ArchiwumKW.manifest.sig").read_text().strip())
        manifest = (folder / "ArchiwumKW.manifest").read_text()
        self.assertIn("wersja=1.0.10.0\n", manifest)
        self.assertIn("rozmiar=11\n", manifest)

        status, program = self.get("/pliki/1.0.10.0/ArchiwumKW")
        self.assertEqual((status, program), (200, b"\x7fELF newest"))

    def test_a_bundle_asks_for_bundles_only(self):
        folder = self.releases / "1.0.9.0"
        (folder / "ArchiwumKW-Linux.zip").write_bytes(b"PK bundle")
        made = run("manifest", self.key, folder / "ArchiwumKW-Linux.zip", "--version", "1.0.9.0",
                   "--kind", "pakiet")
        self.assertEqual(made.returncode, 0, made.stderr)
        status, body = self.get("/akt.php?akc=check&id=QZ&ver=1.0.2.0&rodzaj=pakiet")
        lines = body.decode("ascii").split("\r\n")
        self.assertEqual((status, lines[0]), (200, "OK:1.0.9.0"))
        self.assertEqual(lines[1], f"PLIK:{self.base}/pliki/1.0.9.0/ArchiwumKW-Linux.zip")
        self.assertIn("rodzaj=pakiet\n", base64.b64decode(lines[2].removeprefix("MANI:")).decode())
        self.assertEqual(self.get("/pliki/1.0.9.0/ArchiwumKW-Linux.zip"), (200, b"PK bundle"))
        # The program alone is still offered its own newest release, a bundle none newer.
        self.assertEqual(self.check("1.0.2.0")[1].split(b"\r\n")[0], b"OK:1.0.10.0")
        self.assertEqual(self.get("/akt.php?akc=check&id=QZ&ver=1.0.9.0&rodzaj=pakiet")[1],
                         b"BRAK\r\n")
        self.assertEqual(self.get("/akt.php?akc=check&id=QZ&ver=1.0.2.0&rodzaj=inny")[0], 400)

    def test_never_offers_the_asking_version_or_a_lower_one(self):
        for asking, answer in (("1.0.9.0", b"OK:1.0.10.0"), ("1.0.10.0", b"BRAK"),
                               ("1.0.10", b"BRAK"), ("1.0.11.0", b"BRAK"), ("9.9", b"BRAK")):
            status, body = self.check(asking)
            self.assertEqual((status, body.split(b"\r\n")[0]), (200, answer), asking)
        self.assertEqual(self.check("1.x")[0], 400)
        self.assertEqual(self.get("/akt.php?akc=check&id=QZ")[0], 400)

    def test_manifest_holds_only_for_the_signed_bytes(self):
        program = self.releases / "1.0.10.0" / "ArchiwumKW"
        self.assertEqual(run("verify", self.public, program).returncode, 0)
        program.write_bytes(b"\x7fELF newesT")
        self.assertEqual(run("verify", self.public, program).returncode, 1)
        other = run("keygen", self.dir / "inny.pem").stdout.strip()
        program.write_bytes(b"\x7fELF newest")
        self.assertEqual(run("verify", other, program).returncode, 1)
        manifest = program.with_name("ArchiwumKW.manifest")
        manifest.write_text(manifest.read_text().replace("1.0.10.0", "9.9.9.9"))
        self.assertEqual(run("verify", self.public, program).returncode, 1)

    def test_tool_refuses_bad_input_with_a_message(self):
        program = self.releases / "1.0.10.0" / "ArchiwumKW"
        for args in (("verify", "zz" * 32, program), ("verify", "abc", program),
                     ("verify", self.public, self.dir / "brak"),
                     ("manifest", self.key, program, "--version", "1.x"),
                     ("manifest", self.key, program, "--version", "1.0", "--expires", "2027-02-30"),
                     ("manifest", self.key, program, "--version", "1.0", "--kind", "inny")):
            done = run(*args)
            self.assertEqual(done.returncode, 2, args)
            self.assertTrue(done.stderr.startswith("kwupdate_sign: "), (args, done.stderr))

    def test_refuses_other_queries_and_paths(self):
        self.assertEqual(self.get("/akt.php?akc=check&id=XX&ver=1")[0], 400)
        for path in ("/pliki/../klucz.pem", "/pliki/2.0.0.0/../../klucz.pem",
                     "/pliki/9.9/ArchiwumKW", "/klucz.pem"):
            self.assertEqual(self.get(path)[0], 404, path)

    def test_nothing_released_answers_without_an_offer(self):
        shutil.rmtree(self.releases)
        self.assertEqual(self.check("1.0.2.0"), (200, b"BRAK\r\n"))

    def test_keygen_never_overwrites_a_key(self):
        self.assertNotEqual(run("keygen", self.key).returncode, 0)
        self.assertEqual(run("public", self.key).stdout.strip(), self.public)


if __name__ == "__main__":
    SIGN_TOOL = sys.argv.pop(1)
    unittest.main()
