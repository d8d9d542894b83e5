#!/usr/bin/env python3
"""Update-server stand-in: serves the files of a folder over HTTPS on loopback.

Usage: update_standin.py --root DIR --tls-dir DIR [--port N]
Prints "PORT n" once it listens. GET /a/b answers the file ROOT/a/b; files beside it change how:
  b.status    a status code to answer with (the body is b when present, else a short text)
  b.hang      the request is read and never answered
  b.truncate  the head announces the whole file, half of it is sent, then the connection closes
  b.delay     seconds to wait before answering
  b.redirect  an address to send a 302 to
A missing file is a 404. The test changes these files between requests.
"""
import argparse
import http.server
import os
import ssl
import sys
import threading
import time


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    root = "."

    def log_message(self, fmt, *args):
        sys.stderr.write("%s\n" % (fmt % args))

    def _local(self):
        path = self.path.split("?", 1)[0]
        parts = [p for p in path.split("/") if p not in ("", ".", "..")]
        return os.path.join(self.root, *parts)

    def _read(self, path):
        try:
            with open(path, "rb") as f:
                return f.read()
        except OSError:
            return None

    def do_GET(self):
        local = self._local()
        if os.path.exists(local + ".hang"):
            # Keep the connection until the client gives up.
            deadline = time.time() + 300
            while time.time() < deadline:
                try:
                    if not self.connection.recv(1, 0):
                        break
                except OSError:
                    break
            self.close_connection = True
            return
        delay = self._read(local + ".delay")
        if delay:
            time.sleep(float(delay.decode().strip()))
        redirect = self._read(local + ".redirect")
        if redirect is not None:
            self.send_response(302)
            self.send_header("Location", redirect.decode().strip())
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        body = self._read(local) if os.path.isfile(local) else None
        status_text = self._read(local + ".status")
        status = int(status_text.decode().strip()) if status_text else (200 if body is not None else 404)
        if body is None:
            body = b"not found\n" if status == 404 else b""
        self.send_response(status)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if os.path.exists(local + ".truncate"):
            self.wfile.write(body[: len(body) // 2])
            self.wfile.flush()
            self.close_connection = True
            return
        self.wfile.write(body)


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--tls-dir", required=True)
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--host", default="127.0.0.1")
    args = parser.parse_args()
    Handler.root = args.root
    server = Server((args.host, args.port), Handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(os.path.join(args.tls_dir, "server.pem"),
                            os.path.join(args.tls_dir, "server.key"))
    server.socket = context.wrap_socket(server.socket, server_side=True)
    print("PORT %d" % server.server_address[1], flush=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    try:
        while True:
            time.sleep(3600)
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
