#!/usr/bin/env python3
"""A local update service that lies as told, for the update tests. Usage:
lying_service.py <routes.json> [<certificate.pem> <key.pem>]; prints its port, then answers on
127.0.0.1 (over TLS when given a certificate). The routes file is read at every request:
{"/path": {"status": 200, "body": "<base64>", "length": <announced Content-Length or null>,
"mode": "normal" | "slow" | "endless" | "silent", "headers": {"Location": "..."}}}."""

import base64
import http.server
import json
import os
import ssl
import sys
import threading
import time

ROUTES = sys.argv[1]


class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def do_GET(self):
        with open(ROUTES, encoding="utf-8") as f:
            routes = json.load(f)
        route = routes.get(self.path)
        if route is None:
            self.send_response(404)
            self.send_header("Content-Length", "4")
            self.end_headers()
            self.wfile.write(b"brak")
            return
        mode = route.get("mode", "normal")
        body = base64.b64decode(route.get("body", ""))
        try:
            if mode == "silent":
                time.sleep(30)
                return
            self.send_response(route.get("status", 200))
            length = route.get("length", len(body))
            if length is not None:
                self.send_header("Content-Length", str(length))
            for name, value in route.get("headers", {}).items():
                self.send_header(name, value)
            self.end_headers()
            if mode == "slow":  # a byte now and then: never idle, never done
                for i in range(600):
                    self.wfile.write(body[i:i + 1] or b"x")
                    self.wfile.flush()
                    time.sleep(0.05)
            elif mode == "endless":
                chunk = body or b"\0" * 65536
                for _ in range(100000):
                    self.wfile.write(chunk)
            else:
                self.wfile.write(body)
        except (BrokenPipeError, ConnectionResetError):
            pass


def follow_parent(parent):
    """Ends with the test program, however that ends."""
    while os.getppid() == parent:
        time.sleep(0.5)
    os._exit(0)


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
if len(sys.argv) > 3:
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(sys.argv[2], sys.argv[3])
    server.socket = context.wrap_socket(server.socket, server_side=True)
threading.Thread(target=follow_parent, args=(os.getppid(),), daemon=True).start()
print(server.server_port, os.getpid(), flush=True)
server.serve_forever()
