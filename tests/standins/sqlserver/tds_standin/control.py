"""Control channel: one command per line on a loopback TCP port, one answer line back."""

import socket
import threading
import time

HELP = ("status | set <switch> <value> | reset | drop | stop | stop-between | start | restart [ms] ; switches: "
        "refuse-encryption, wrong-host-cert, refuse-login, hang (on/off), slow-ms, drop-statements, refuse-inserts (numbers)")


class ControlChannel:
    def __init__(self, server, port=0):
        self.server_ = server
        self.listener_ = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener_.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener_.bind(("127.0.0.1", port))
        self.listener_.listen(8)
        self.port = self.listener_.getsockname()[1]
        threading.Thread(target=self._accept_loop, name="control-accept", daemon=True).start()

    def close(self):
        try:
            self.listener_.close()
        except OSError:
            pass

    def _accept_loop(self):
        while True:
            try:
                sock, _ = self.listener_.accept()
            except OSError:
                return
            threading.Thread(target=self._serve, args=(sock,), name="control", daemon=True).start()

    def _serve(self, sock):
        with sock, sock.makefile("rw", encoding="utf-8", newline="\n") as stream:
            for line in stream:
                stream.write(self.handle(line.strip()) + "\n")
                stream.flush()

    def handle(self, line):
        words = line.split()
        if not words:
            return "ERR empty command; " + HELP
        command, args = words[0].lower(), words[1:]
        server = self.server_
        try:
            if command == "status":
                state = "running" if server.running() else "stopped"
                return f"OK {state} port={server.port} clients={server.client_count()} {server.faults.describe()}"
            if command == "set" and len(args) == 2:
                server.faults.set(args[0].lower(), args[1].lower())
                return "OK"
            if command == "reset" and not args:
                server.faults.reset()
                return "OK"
            if command == "drop" and not args:
                server.drop_all()
                return "OK"
            if command == "stop" and not args:
                server.stop()
                return "OK"
            if command == "stop-between" and not args:
                server.stop_between_requests()
                return "OK"
            if command == "start" and not args:
                server.start()
                return f"OK port={server.port}"
            if command == "restart" and len(args) <= 1:
                pause = int(args[0]) / 1000.0 if args else 0.0
                server.stop()
                time.sleep(pause)
                server.start()
                return f"OK port={server.port}"
        except (ValueError, OSError) as exc:
            return f"ERR {exc}"
        return "ERR unknown command; " + HELP


def send(port, line, timeout=60.0):
    """Send one control command and return the answer line (used by tests)."""
    with socket.create_connection(("127.0.0.1", port), timeout=timeout) as sock:
        sock.sendall((line + "\n").encode())
        data = b""
        while not data.endswith(b"\n"):
            chunk = sock.recv(4096)
            if not chunk:
                break
            data += chunk
    return data.decode().strip()
