#!/usr/bin/env python3
"""Start the SQL Server stand-in; see README.md beside this file."""

import argparse
import os
import signal
import sys
import threading

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from tds_standin.control import ControlChannel  # noqa: E402
from tds_standin.server import Config, Server  # noqa: E402

DEFAULT_SCHEMA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "db", "schema.sql")


def _write_atomically(path, text):
    temporary = f"{path}.tmp{os.getpid()}"
    with open(temporary, "w", encoding="utf-8") as handle:
        handle.write(text)
    os.replace(temporary, path)


def parse_args(argv):
    p = argparse.ArgumentParser(description="TDS 7.4 server over SQLite, for tests only; listens on 127.0.0.1.")
    p.add_argument("--db", required=True, help="SQLite file; created from the schema (and seed) when new")
    p.add_argument("--schema", default=os.path.normpath(DEFAULT_SCHEMA), help="T-SQL file with the CREATE TABLEs")
    p.add_argument("--seed", help="T-SQL INSERT statements run once when the database file is new")
    p.add_argument("--user", required=True)
    password = p.add_mutually_exclusive_group(required=True)
    password.add_argument("--password")
    password.add_argument("--password-file", help="file whose first line is the password")
    p.add_argument("--port", type=int, default=0, help="TCP port on 127.0.0.1; 0 picks a free one")
    p.add_argument("--port-file", help="write the port number here once listening")
    p.add_argument("--control-port", type=int, default=0)
    p.add_argument("--control-port-file", help="write the control port number here")
    p.add_argument("--tls-dir", help="folder made by make-test-ca.sh (server.pem/key, wrong-host.pem/key)")
    p.add_argument("--cert", help="server certificate chain (PEM)")
    p.add_argument("--key", help="server private key (PEM)")
    p.add_argument("--wrong-host-cert-file", help="certificate for another host name (PEM)")
    p.add_argument("--wrong-host-key-file", help="its private key (PEM)")
    p.add_argument("--lock-timeout-ms", type=int, default=10000, help="bound on waiting for another session's lock")
    p.add_argument("--trace", action="store_true",
                   help="print each request (statements and parameter values, never the login) on stderr")
    p.add_argument("--refuse-encryption", action="store_true")
    p.add_argument("--wrong-host-cert", action="store_true")
    p.add_argument("--refuse-login", action="store_true")
    p.add_argument("--hang", action="store_true", help="accept TCP connections and never answer them")
    p.add_argument("--slow-ms", type=int, default=0, help="wait this long before each statement")
    p.add_argument("--drop-statements", type=int, default=0,
                   help="close the connection instead of running each of the next N statements")
    p.add_argument("--refuse-inserts", type=int, default=0,
                   help="fail each of the next N INSERT statements with a permission error")
    return p.parse_args(argv)


def build_config(args):
    config = Config()
    config.port = args.port
    config.db = args.db
    config.schema = args.schema
    config.seed = args.seed
    config.user = args.user
    if args.password_file:
        with open(args.password_file, encoding="utf-8") as handle:
            config.password = handle.readline().rstrip("\r\n")
    else:
        config.password = args.password
    if args.tls_dir:
        config.cert = os.path.join(args.tls_dir, "server.pem")
        config.key = os.path.join(args.tls_dir, "server.key")
        config.wrong_host_cert = os.path.join(args.tls_dir, "wrong-host.pem")
        config.wrong_host_key = os.path.join(args.tls_dir, "wrong-host.key")
    config.cert = args.cert or config.cert
    config.key = args.key or config.key
    config.wrong_host_cert = args.wrong_host_cert_file or config.wrong_host_cert
    config.wrong_host_key = args.wrong_host_key_file or config.wrong_host_key
    config.lock_timeout = args.lock_timeout_ms / 1000.0
    config.trace = args.trace
    return config


def main(argv):
    args = parse_args(argv)
    try:
        server = Server(build_config(args))
        for flag in ("refuse_encryption", "wrong_host_cert", "refuse_login", "hang"):
            if getattr(args, flag):
                server.faults.set(flag.replace("_", "-"), "on")
        server.faults.set("slow-ms", str(args.slow_ms))
        server.faults.set("drop-statements", str(args.drop_statements))
        server.faults.set("refuse-inserts", str(args.refuse_inserts))
        server.start()
        control = ControlChannel(server, args.control_port)
    except (OSError, ValueError) as exc:
        print(f"sqlserver stand-in: {exc}", file=sys.stderr)
        return 2
    if args.port_file:
        _write_atomically(args.port_file, f"{server.port}\n")
    if args.control_port_file:
        _write_atomically(args.control_port_file, f"{control.port}\n")
    print(f"PORT {server.port}", flush=True)
    print(f"CONTROL {control.port}", flush=True)

    finished = threading.Event()
    signal.signal(signal.SIGTERM, lambda *_: finished.set())
    signal.signal(signal.SIGINT, lambda *_: finished.set())
    while not finished.wait(0.5):
        pass
    control.close()
    server.stop()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
