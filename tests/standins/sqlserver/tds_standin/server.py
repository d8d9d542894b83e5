"""The listening side: accepts clients on 127.0.0.1, stops and starts again on the same port."""

import os
import socket
import ssl
import threading

from . import catalog as catalog_module
from . import engine as engine_module
from . import errors
from .faults import Faults
from .session import Session


class Config:
    def __init__(self):
        self.port = 0
        self.db = None
        self.schema = None
        self.seed = None
        self.user = None
        self.password = None
        self.cert = None
        self.key = None
        self.wrong_host_cert = None
        self.wrong_host_key = None
        self.lock_timeout = 10.0
        self.trace = False


class Server:
    def __init__(self, config, faults=None):
        self.config_ = config
        self.faults = faults or Faults()
        self.user = config.user
        self.password = config.password
        self.trace = config.trace
        self.catalog_ = catalog_module.load(config.schema)
        self.lock_ = threading.Lock()
        self.sessions_ = set()
        self.listener_ = None
        self.port = config.port
        self.next_spid_ = 51
        self.contexts_ = {}
        self._prepare_database()

    # ---- data ---------------------------------------------------------------------------

    def _prepare_database(self):
        path = self.config_.db
        if os.path.exists(path) and os.path.getsize(path) > 0:
            return
        engine_module.create_tables(path, self.catalog_)
        if self.config_.seed:
            with open(self.config_.seed, encoding="utf-8-sig") as handle:
                text = handle.read()
            state = engine_module.SessionState(0, self.catalog_.database)
            seeding = self.open_engine(state)
            try:
                items = []
                seeding.begin(items.append)
                seeding.run_batch(text, {}, items.append)
                seeding.commit(items.append)
            except errors.TdsError as exc:
                seeding.close()
                for leftover in (path, path + "-wal", path + "-shm"):
                    if os.path.exists(leftover):
                        os.remove(leftover)
                raise ValueError(f"seed {self.config_.seed}: {exc.message}") from None
            seeding.close()

    def open_engine(self, state):
        return engine_module.Engine(self.config_.db, self.catalog_, state, self.config_.lock_timeout)

    # ---- TLS ----------------------------------------------------------------------------

    def tls_context(self, wrong_host):
        """Server context capped at TLS 1.2 (FreeTDS stalls on 1.3 inside PRELOGIN); None without a certificate."""
        cert, key = ((self.config_.wrong_host_cert, self.config_.wrong_host_key) if wrong_host
                     else (self.config_.cert, self.config_.key))
        if not cert:
            return None
        with self.lock_:
            context = self.contexts_.get((cert, key))
            if context is None:
                context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
                context.minimum_version = ssl.TLSVersion.TLSv1_2
                context.maximum_version = ssl.TLSVersion.TLSv1_2
                context.load_cert_chain(cert, key)
                self.contexts_[(cert, key)] = context
            return context

    # ---- listening ----------------------------------------------------------------------

    def start(self):
        with self.lock_:
            if self.listener_ is not None:
                return
            listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
            listener.bind(("127.0.0.1", self.port))
            listener.listen(64)
            self.port = listener.getsockname()[1]
            self.listener_ = listener
        threading.Thread(target=self._accept_loop, args=(listener,), name="tds-accept", daemon=True).start()

    def stop(self):
        """Close the listening socket and every client connection."""
        self._stop_listening()
        self.drop_all()

    def stop_between_requests(self):
        """Like stop, but no connection is cut inside a request: one being answered gets its
        whole answer first, so that nothing is committed without the client hearing of it."""
        self._stop_listening()
        with self.lock_:
            sessions = list(self.sessions_)
        for session in sessions:
            session.leave_between_requests()

    def _stop_listening(self):
        with self.lock_:
            listener, self.listener_ = self.listener_, None
        if listener is not None:
            try:
                listener.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            listener.close()

    def running(self):
        return self.listener_ is not None

    def drop_all(self):
        with self.lock_:
            sessions = list(self.sessions_)
        for session in sessions:
            session.transport_.close()

    def client_count(self):
        with self.lock_:
            return len(self.sessions_)

    def forget(self, session):
        with self.lock_:
            self.sessions_.discard(session)

    def _accept_loop(self, listener):
        while True:
            try:
                sock, _ = listener.accept()
            except OSError:
                return
            sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            with self.lock_:
                if self.listener_ is not listener:
                    sock.close()
                    return
                spid = self.next_spid_
                self.next_spid_ = 51 if self.next_spid_ >= 32000 else self.next_spid_ + 1
                session = Session(self, sock, spid)
                self.sessions_.add(session)
            threading.Thread(target=session.run, name=f"tds-session-{spid}", daemon=True).start()
