"""One client connection: pre-login, TLS, login, then requests until the client leaves."""

import sys
import threading
import time
import traceback

from . import engine as engine_module
from . import errors, login7, prelogin, requests, tokens, transport
from .datatypes import SqlType

KNOWN_DATABASES = engine_module.DATABASES


class Attention(Exception):
    pass


class Session:
    def __init__(self, server, sock, spid):
        self.server_ = server
        self.transport_ = transport.Transport(sock)
        self.transport_.spid = spid
        self.spid_ = spid
        self.engine_ = None
        self.state_ = None
        self.prepared_ = {}
        self.next_handle_ = 1
        self.closed_ = threading.Event()
        # Guards the two below, so that a stop between requests never cuts an answer short.
        self.request_lock_ = threading.Lock()
        self.busy_ = False
        self.leaving_ = False

    # ---- life ---------------------------------------------------------------------------

    def run(self):
        try:
            if self.server_.faults.hang:
                self._stay_silent()
                return
            if not self._prelogin_and_login():
                return
            while True:
                kind, payload = self.transport_.read_message()
                with self.request_lock_:
                    if self.leaving_:
                        return
                    self.busy_ = True
                try:
                    self._request(kind, payload)
                finally:
                    with self.request_lock_:
                        self.busy_ = False
                        leaving = self.leaving_
                if leaving:
                    return
        except (transport.ConnectionClosed, ValueError):
            pass
        except Exception:  # noqa: BLE001 - a stand-in bug must show, not hang the client
            traceback.print_exc(file=sys.stderr)
        finally:
            self.close()

    def close(self):
        if self.closed_.is_set():
            return
        self.closed_.set()
        self.transport_.close()
        if self.engine_ is not None:
            self.engine_.close()
        self.server_.forget(self)

    def leave_between_requests(self):
        """Ends the connection at once when idle, else right after the answer being built: a
        request either runs with its whole answer sent, or not at all."""
        with self.request_lock_:
            self.leaving_ = True
            if not self.busy_:
                self.transport_.close()

    def _stay_silent(self):
        # Accepted but never answered, until the client or a drop ends it.
        while not self.closed_.is_set():
            self.transport_.read_packet()

    # ---- pre-login and login ------------------------------------------------------------

    def _prelogin_and_login(self):
        kind, payload = self.transport_.read_message()
        if kind != transport.PRELOGIN:
            return False
        options = prelogin.parse(payload)
        client = options.get(prelogin.ENCRYPTION, bytes([prelogin.ENCRYPT_NOT_SUP]))[:1]
        faults = self.server_.faults
        context = None if faults.refuse_encryption else self.server_.tls_context(faults.wrong_host_cert)
        choice = prelogin.choose_encryption(client[0] if client else prelogin.ENCRYPT_NOT_SUP, context is not None)
        self._trace(f"PRELOGIN encryption: client {client[0] if client else 'none'}, answer {choice}")
        self.transport_.send_message(transport.REPLY, prelogin.build(choice))
        if choice in (prelogin.ENCRYPT_ON, prelogin.ENCRYPT_OFF):
            self.transport_.start_tls(context)
        kind, payload = self.transport_.read_message()
        if choice == prelogin.ENCRYPT_OFF:
            self.transport_.stop_tls()
        if kind != transport.LOGIN7:
            return False
        return self._login(login7.parse(payload))

    def _login(self, login):
        faults = self.server_.faults
        user_ok = login.user == self.server_.user and login.password == self.server_.password
        if faults.refuse_login or not user_ok or login.integrated_security:
            self._refuse(errors.login_failed(login.user))
            return False
        database = KNOWN_DATABASES.get((login.database or "master").casefold())
        if database is None:
            self._refuse(errors.TdsError(4060, f'Cannot open database "{login.database}" requested by the login. '
                                         "The login failed.", 11), errors.login_failed(login.user))
            return False
        self.state_ = engine_module.SessionState(self.spid_, database)
        self.engine_ = self.server_.open_engine(self.state_)
        size = login.packet_size or 4096
        size = min(max(size, 512), 32767)
        reply = (tokens.env_database(database, "master")
                 + tokens.info(5701, f"Changed database context to '{database}'.", 2)
                 + tokens.env_collation()
                 + tokens.env_language("us_english")
                 + tokens.info(5703, "Changed language setting to us_english.")
                 + tokens.loginack()
                 + tokens.env_packet_size(size, 4096))
        if login.feature_ext:
            reply += tokens.feature_ext_ack()
        reply += tokens.done()
        self.transport_.send_message(transport.REPLY, reply)
        self.transport_.packet_size = size
        return True

    def _refuse(self, *failures):
        reply = b"".join(tokens.error(e.number, e.state, e.severity, e.message) for e in failures)
        self.transport_.send_message(transport.REPLY, reply + tokens.done(tokens.DONE_ERROR))

    # ---- requests -----------------------------------------------------------------------

    def _trace(self, text):
        if self.server_.trace:
            print(f"[spid {self.spid_}] {text}", file=sys.stderr, flush=True)

    def _request(self, kind, payload):
        self._trace(f"request type 0x{kind:02X}, {len(payload)} bytes")
        if kind == transport.ATTENTION:
            self._send(tokens.done(tokens.DONE_ATTN))
            return
        reply = bytearray()
        try:
            if kind == transport.SQL_BATCH:
                text = requests.sql_batch(payload)
                self._trace(f"SQL batch {_short(text)}")
                self._batch(text, {}, reply, in_procedure=False)
            elif kind == transport.RPC:
                self._rpc(payload, reply)
            elif kind == transport.TRANSACTION_MANAGER:
                self._transaction_manager(payload, reply)
            else:
                raise transport.ConnectionClosed(f"unexpected packet type {kind}")
        except Attention:
            self._send(tokens.done(tokens.DONE_ATTN))
            return
        if self.transport_.attention_waiting(0):
            # The client gave up while the reply was being built: it now expects only this.
            self._send(tokens.done(tokens.DONE_ATTN))
            return
        self._send(bytes(reply))

    def _send(self, reply):
        self.transport_.send_message(transport.REPLY, reply)

    def _before_statement(self, statement):
        faults = self.server_.faults
        if faults.take_drop():
            raise transport.ConnectionClosed("dropped by fault switch")
        if statement[0].is_word("INSERT") and faults.take_refused_insert():
            raise errors.TdsError(229, "The INSERT permission was denied on the object, database 'BRYL', schema 'dbo'.", 14)
        delay = faults.slow_ms / 1000.0
        deadline = time.monotonic() + delay
        faults.hold(1)
        try:
            while True:
                remaining = deadline - time.monotonic()
                if self.transport_.attention_waiting(max(0.0, min(remaining, 0.05))):
                    raise Attention()
                if remaining <= 0:
                    return
        finally:
            faults.hold(-1)

    def _check_attention(self):
        if self.transport_.attention_waiting(0):
            raise Attention()

    def _batch(self, text, params, reply, in_procedure, prepared=False):
        """Run a batch and append its tokens; False when a statement failed."""
        items = []
        failure = None
        try:
            self.engine_.run_batch(text, params, items.append, self._before_statement, self._check_attention,
                                   prepared)
        except errors.TdsError as exc:
            failure = exc
        except (Attention, transport.ConnectionClosed):
            raise
        except Exception as exc:  # noqa: BLE001 - reported to the client as an error, not a hang
            traceback.print_exc(file=sys.stderr)
            failure = errors.TdsError(50000, f"The SQL Server stand-in failed on this statement: {exc!r}")
        done_token = 0xFF if in_procedure else 0xFD
        last_done = max((i for i, item in enumerate(items) if isinstance(item, engine_module.Done)), default=-1)
        for index, item in enumerate(items):
            if isinstance(item, engine_module.Token):
                reply += item.data
            elif isinstance(item, engine_module.ResultSet):
                reply += tokens.colmetadata(item.columns)
                for row in item.rows:
                    reply += tokens.row(item.columns, row)
            else:
                ends_reply = index == last_done and failure is None and not in_procedure
                status = 0 if ends_reply else tokens.DONE_MORE
                if item.count is not None:
                    status |= tokens.DONE_COUNT
                reply += tokens.done(status, item.command, item.count or 0, token=done_token)
        if failure is not None:
            reply += tokens.error(failure.number, failure.state, failure.severity, failure.message)
            reply += tokens.done(tokens.DONE_ERROR | (tokens.DONE_MORE if in_procedure else 0), token=done_token)
        elif last_done == -1 and not in_procedure:
            reply += tokens.done()
        return failure is None

    # ---- RPC ----------------------------------------------------------------------------

    def _rpc(self, payload, reply):
        try:
            calls = requests.rpc_calls(payload)
        except errors.TdsError as exc:
            reply += tokens.error(exc.number, exc.state, exc.severity, exc.message)
            reply += tokens.done_proc(tokens.DONE_ERROR)
            return
        for index, call in enumerate(calls):
            more = index < len(calls) - 1
            self._call(call, reply, more)

    def _call(self, call, reply, more):
        name = call.procedure.lower()
        if self.server_.trace:
            shown = ", ".join(f"{p.name or '?'}{' OUTPUT' if p.is_output() else ''}={_short(p.value)}"
                              for p in call.parameters)
            self._trace(f"RPC {call.procedure} options={call.options} ({shown})")
        tail = tokens.DONE_MORE if more else 0
        p = call.parameters
        output = []
        try:
            needed = {"sp_executesql": 1, "sp_prepexec": 3, "sp_prepare": 3, "sp_execute": 1, "sp_unprepare": 1}
            if name in needed and len(p) < needed[name]:
                raise errors.TdsError(201, f"Procedure or function '{call.procedure}' expects a parameter "
                                      "which was not supplied.")
            if name == "sp_executesql":
                statement = p[0].value if p else ""
                ok = self._batch(statement, self._bind(p[1].value if len(p) > 1 else "", p[2:]), reply, True)
            elif name in ("sp_prepexec", "sp_prepare"):
                handle = self.next_handle_
                self.next_handle_ += 1
                self.prepared_[handle] = (p[2].value, p[1].value)
                output.append((0, p[0].name, handle))
                ok = True
                if name == "sp_prepexec":
                    ok = self._batch(p[2].value, self._bind(p[1].value, p[3:]), reply, True, True)
            elif name == "sp_execute":
                handle = p[0].value if p else None
                if handle not in self.prepared_:
                    raise errors.TdsError(8179, f"Could not find prepared statement with handle {handle}.")
                statement, definitions = self.prepared_[handle]
                ok = self._batch(statement, self._bind(definitions, p[1:]), reply, True, True)
            elif name == "sp_unprepare":
                self.prepared_.pop(p[0].value if p else None, None)
                ok = True
            else:
                raise errors.TdsError(2812, f"Could not find stored procedure '{call.procedure}'.")
        except errors.TdsError as exc:
            reply += tokens.error(exc.number, exc.state, exc.severity, exc.message, call.procedure)
            reply += tokens.done_proc(tokens.DONE_ERROR | tail)
            return
        reply += tokens.return_status(0 if ok else 1)
        for ordinal, param_name, value in output:
            reply += tokens.return_value(ordinal, param_name, SqlType("INT"), value)
        reply += tokens.done_proc((0 if ok else tokens.DONE_ERROR) | tail)

    def _bind(self, definitions, values):
        names = requests.parameter_names(definitions)
        bound = {}
        for index, parameter in enumerate(values):
            name = parameter.name or (names[index] if index < len(names) else f"@P{index + 1}")
            bound[name.casefold()] = parameter.value
        for name in names:
            bound.setdefault(name.casefold(), None)
        return bound

    # ---- transaction manager ------------------------------------------------------------

    def _transaction_manager(self, payload, reply):
        items = []
        emit = items.append
        try:
            kind, begin_again = requests.transaction_request(payload)
            self._trace(f"transaction manager request {kind}, begin again: {begin_again}")
            if kind == requests.TM_BEGIN:
                self.engine_.begin(emit)
            elif kind == requests.TM_COMMIT:
                while self.state_.transaction_count:
                    self.engine_.commit(emit)
            else:
                self.engine_.rollback(emit)
            if begin_again:
                self.engine_.begin(emit)
        except errors.TdsError as exc:
            reply += tokens.error(exc.number, exc.state, exc.severity, exc.message)
            reply += tokens.done(tokens.DONE_ERROR)
            return
        for item in items:
            reply += item.data
        reply += tokens.done()


def _short(value, limit=200):
    text = repr(value)
    return text if len(text) <= limit else f"{text[:limit]}... ({len(text)} characters)"
