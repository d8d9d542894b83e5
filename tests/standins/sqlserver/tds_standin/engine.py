"""Runs T-SQL batches of one session on its own SQLite connection."""

import datetime
import decimal
import re
import sqlite3
import struct
import time

from . import catalog as catalog_module
from . import errors, functions, tokens, translate, tsql
from .datatypes import SqlType

DATABASES = {"bryl": "BRYL", "master": "master", "tempdb": "tempdb"}


class ResultSet:
    def __init__(self, columns, rows):
        self.columns = columns  # [(name, SqlType, flags)]
        self.rows = rows


class Done:
    def __init__(self, command=0, count=None):
        self.command = command
        self.count = count


class Token:
    """Bytes of a token that goes out as it is (ENVCHANGE, INFO)."""

    def __init__(self, data):
        self.data = data


class SessionState:
    """Per-connection settings that statements read and change."""

    def __init__(self, spid, database):
        self.spid = spid
        self.database = database
        self.transaction_count = 0
        self.transaction_descriptor = b"\x00" * 8
        self.nocount = False
        self.implicit_transactions = False
        self.identity_insert = None
        self.function_errors = functions.FunctionErrors()


# Opening waits out another connection that holds the file, as the last one to close does while
# it folds the write-ahead log back in; a login must not be dropped for that on a loaded machine.
OPEN_WAIT_SECONDS = 60.0
# Statements wait for locks in short steps of their own (Engine._retry_locked), which also look
# for the client's cancel between them.
STATEMENT_BUSY_MS = 50


def open_database(path):
    connection = sqlite3.connect(path, isolation_level=None, check_same_thread=False, timeout=OPEN_WAIT_SECONDS)
    connection.execute("PRAGMA journal_mode=WAL")
    connection.execute("PRAGMA synchronous=NORMAL")
    return connection


def create_tables(path, catalog):
    connection = open_database(path)
    functions.register(connection, SessionState(0, catalog.database))
    try:
        connection.execute("BEGIN")
        for ddl in catalog_module.sqlite_ddl(catalog):
            connection.execute(ddl)
        connection.execute("COMMIT")
    finally:
        connection.close()


_KIND_COMMANDS = {"select": tokens.CMD_SELECT, "insert": tokens.CMD_INSERT, "update": tokens.CMD_UPDATE,
                  "delete": tokens.CMD_DELETE, "truncate": tokens.CMD_DELETE}
_WRITES = {"insert", "update", "delete", "truncate"}


class Engine:
    def __init__(self, path, catalog, state, lock_timeout=10.0):
        self.catalog_ = catalog
        self.state_ = state
        self.lock_timeout_ = lock_timeout
        self.sqlite_transaction_ = False
        self.connection_ = open_database(path)
        functions.register(self.connection_, state)
        self._create_system_views()
        self.connection_.execute(f"PRAGMA busy_timeout={STATEMENT_BUSY_MS}")
        self.next_descriptor_ = state.spid << 32
        # A prepared statement's text, lexed once, with each statement's translation for the
        # settings it ran under: as the server compiles a prepared statement once, not per call.
        self.plans_ = {}

    def close(self):
        try:
            if self.connection_.in_transaction:
                self.connection_.execute("ROLLBACK")
        except sqlite3.Error:
            pass
        self.connection_.close()

    def _create_system_views(self):
        ci = " COLLATE TDS_CI"
        c = self.connection_
        c.execute(f"CREATE TEMP TABLE {translate.SYSTEM_VIEW_TABLES['COLUMNS']} ("
                  + ", ".join(f"{name} {catalog_module.sqlite_type(t)}{ci if t.is_text() else ''}"
                              for name, t in catalog_module.INFORMATION_SCHEMA_COLUMNS) + ")")
        c.executemany(f"INSERT INTO {translate.SYSTEM_VIEW_TABLES['COLUMNS']} VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
                      catalog_module.information_schema_rows(self.catalog_))
        c.execute(f"CREATE TEMP TABLE {translate.SYSTEM_VIEW_TABLES['TABLES']} ("
                  + ", ".join(f"{name} TEXT{ci}" for name, _ in catalog_module.INFORMATION_SCHEMA_TABLES) + ")")
        c.executemany(f"INSERT INTO {translate.SYSTEM_VIEW_TABLES['TABLES']} VALUES (?, ?, ?, 'BASE TABLE')",
                      [(self.catalog_.database, t.schema, t.name) for t in self.catalog_.tables.values()])

    # ---- batches ------------------------------------------------------------------------

    def run_batch(self, text, params, emit, before_statement=None, while_waiting=None, prepared=False):
        """Run every statement of text; emit() receives ResultSet, Done and Token items.

        before_statement runs ahead of each statement, while_waiting while a lock is awaited;
        either may raise to abandon the batch. prepared: the text of a prepared statement, whose
        lexing and translations are kept for its next executions.
        """
        for statement, translations in self._plan(text, prepared):
            if statement[0].is_word("GO"):
                continue
            if before_statement is not None:
                before_statement(statement)
            self._run_statement(statement, params, emit, while_waiting, translations)

    def _plan(self, text, prepared):
        if not prepared:
            return [(statement, None) for statement in tsql.split_statements(tsql.lex(text))]
        plan = self.plans_.get(text)
        if plan is None:
            plan = [(statement, {}) for statement in tsql.split_statements(tsql.lex(text))]
            self.plans_[text] = plan
        return plan

    def _translated(self, statement, translations):
        key = (self.state_.database, self.state_.identity_insert)
        if translations is not None and key in translations:
            return translations[key]
        ctx = translate.Context(self.catalog_, self.state_.database, self.state_.identity_insert)
        translated = translate.translate(statement, ctx)
        if translations is not None:
            translations[key] = translated
        return translated

    def _run_statement(self, statement, params, emit, abort_check, translations=None):
        translated = self._translated(statement, translations)
        kind = translated.kind
        if kind == "begin":
            self.begin(emit)
            emit(Done())
        elif kind == "commit":
            if self.state_.transaction_count == 0:
                raise errors.TdsError(3902, "The COMMIT TRANSACTION request has no corresponding BEGIN TRANSACTION.")
            self.commit(emit)
            emit(Done())
        elif kind == "rollback":
            if self.state_.transaction_count == 0:
                raise errors.TdsError(3903, "The ROLLBACK TRANSACTION request has no corresponding BEGIN TRANSACTION.")
            self.rollback(emit)
            emit(Done())
        elif kind == "set":
            self._set(translated)
            emit(Done())
        elif kind == "use":
            self.use(translated.value, emit)
            emit(Done())
        else:
            if self.state_.implicit_transactions and self.state_.transaction_count == 0:
                self.begin(emit)
            self._execute(statement, translated, params, emit, abort_check)

    def _set(self, translated):
        on = translated.value == "ON"
        if translated.option == "NOCOUNT":
            self.state_.nocount = on
        elif translated.option == "IMPLICIT_TRANSACTIONS":
            self.state_.implicit_transactions = on
        elif translated.option == "IDENTITY_INSERT":
            self.state_.identity_insert = translated.table if on else None

    def use(self, name, emit):
        database = DATABASES.get(name.casefold())
        if database is None:
            raise errors.TdsError(911, f"Database '{name}' does not exist. Make sure that the name is entered correctly.")
        old = self.state_.database
        self.state_.database = database
        emit(Token(tokens.env_database(database, old)))
        emit(Token(tokens.info(5701, f"Changed database context to '{database}'.", 2, 0)))

    # ---- transactions -------------------------------------------------------------------

    def begin(self, emit):
        self.state_.transaction_count += 1
        if self.state_.transaction_count == 1:
            self.next_descriptor_ += 1
            self.state_.transaction_descriptor = struct.pack("<Q", self.next_descriptor_)
            emit(Token(tokens.env_begin_transaction(self.state_.transaction_descriptor)))

    def commit(self, emit):
        if self.state_.transaction_count == 0:
            return
        self.state_.transaction_count -= 1
        if self.state_.transaction_count == 0:
            if self.sqlite_transaction_:
                self._retry_locked(lambda: self.connection_.execute("COMMIT"), None)
                self.sqlite_transaction_ = False
            emit(Token(tokens.env_commit_transaction(self.state_.transaction_descriptor)))
            self.state_.transaction_descriptor = b"\x00" * 8

    def rollback(self, emit):
        if self.state_.transaction_count == 0:
            return
        self.state_.transaction_count = 0
        if self.sqlite_transaction_:
            if self.connection_.in_transaction:
                self.connection_.execute("ROLLBACK")
            self.sqlite_transaction_ = False
        emit(Token(tokens.env_rollback_transaction(self.state_.transaction_descriptor)))
        self.state_.transaction_descriptor = b"\x00" * 8

    def _hold_write_lock(self, abort_check):
        # Reads inside a SQL Server transaction see each commit (READ COMMITTED); only the first
        # write opens the SQLite transaction, and it takes the write lock at once.
        if self.state_.transaction_count > 0 and not self.sqlite_transaction_:
            self._retry_locked(lambda: self.connection_.execute("BEGIN IMMEDIATE"), abort_check)
            self.sqlite_transaction_ = True

    # ---- statements ---------------------------------------------------------------------

    def _retry_locked(self, action, abort_check):
        deadline = time.monotonic() + self.lock_timeout_
        while True:
            try:
                return action()
            except sqlite3.OperationalError as exc:
                if "locked" not in str(exc) or time.monotonic() > deadline:
                    raise
            if abort_check is not None:
                abort_check()
            time.sleep(0.02)

    def _execute(self, statement, translated, params, emit, abort_check):
        bind = {}
        for index, name in enumerate(translated.params, start=1):
            if name not in params:
                raise errors.undeclared_variable(name if name.startswith("@") else "@" + name)
            bind[f"v{index}"] = _sqlite_value(params[name])
        if translated.kind in _WRITES:
            self._hold_write_lock(abort_check)
        self.state_.function_errors.last = None

        def run():
            cursor = self.connection_.execute(translated.sql, bind)
            rows = cursor.fetchall() if cursor.description else None
            return cursor, rows

        try:
            cursor, rows = self._retry_locked(run, abort_check)
            changes = self.connection_.execute("SELECT changes()").fetchone()[0]
        except sqlite3.Error as exc:
            if self.sqlite_transaction_ and not self.connection_.in_transaction:
                self.sqlite_transaction_ = False
            raise self._mapped(exc, statement, translated) from None
        if translated.kind == "truncate":
            self.connection_.execute("DELETE FROM sqlite_sequence WHERE name = ?", (translated.table.name,))
        command = _KIND_COMMANDS.get(translated.kind, 0)
        if rows is not None:
            columns = describe(cursor.description, translated, rows)
            emit(ResultSet(columns, rows))
        if translated.kind == "select":
            emit(Done(command, len(rows)))
        else:
            emit(Done(command, None if self.state_.nocount else changes))

    def _mapped(self, exc, statement, translated):
        message = str(exc)
        if self.state_.function_errors.last is not None:
            return self.state_.function_errors.last
        action = translated.kind.upper()
        m = re.match(r"NOT NULL constraint failed: (\w+)\.(.+)", message)
        if m:
            return errors.null_not_allowed(m.group(2), f"{self.catalog_.database}.dbo.{m.group(1)}", action)
        m = re.match(r"UNIQUE constraint failed: (\w+)\.", message)
        if m:
            return errors.duplicate_key(f"PK_{m.group(1)}", f"dbo.{m.group(1)}", "?")
        m = re.match(r"no such table: (.+)", message)
        if m:
            return errors.invalid_object(m.group(1))
        m = re.match(r"no such column: (?:.*\.)?(.+)", message)
        if m:
            return errors.invalid_column(m.group(1))
        m = re.match(r"ambiguous column name: (?:.*\.)?(.+)", message)
        if m:
            return errors.TdsError(209, f"Ambiguous column name '{m.group(1)}'.")
        m = re.match(r'near "(.*)": syntax error', message, re.S)
        if m:
            return errors.syntax_near(m.group(1))
        if "incomplete input" in message:
            return errors.syntax_near(statement[-1].value)
        if "too many SQL variables" in message:
            return errors.too_many_parameters()
        if "datatype mismatch" in message:
            return errors.TdsError(245, "Conversion failed when converting the nvarchar value to data type int.")
        if "locked" in message:
            return errors.lock_timeout()
        m = re.match(r"no such function: (.+)", message)
        if m:
            return errors.TdsError(195, f"'{m.group(1)}' is not a recognized built-in function name.", 15, 10)
        return errors.TdsError(50000, f"SQLite: {message}")


def _sqlite_value(value):
    if value is None or type(value) is str:
        return value
    if isinstance(value, bool):
        return int(value)
    if isinstance(value, decimal.Decimal):
        return str(value)
    if isinstance(value, datetime.datetime):
        return value.strftime("%Y-%m-%d %H:%M:%S.") + f"{value.microsecond // 1000:03d}"
    if isinstance(value, (datetime.date, datetime.time)):
        return value.isoformat()
    return value


def describe(description, translated, rows):
    """(name, SqlType, flags) per result column: declared where known, else judged by the values."""
    hints = translated.columns or []
    names = translated.names if getattr(translated, "names", None) else []
    columns = []
    for index, entry in enumerate(description):
        hint = hints[index] if index < len(hints) and len(hints) == len(description) else None
        name = names[index] if index < len(names) and len(names) == len(description) and names[index] is not None else entry[0]
        values = [row[index] for row in rows]
        columns.append((name, _column_type(hint, values), 0x0001))
    return columns


def _column_type(hint, values):
    present = [v for v in values if v is not None]
    if hint is not None:
        if hint.is_text():
            longest = max((len(v) if isinstance(v, str) else len(str(v)) for v in present), default=0)
            if hint.length is not None and longest <= hint.length:
                return hint
            return SqlType("NVARCHAR", 4000 if longest <= 4000 else None)
        return hint
    if not present:
        return SqlType("INT") if values else SqlType("NVARCHAR", 4000)
    if all(isinstance(v, int) for v in present):
        return SqlType("INT") if all(-2**31 <= v < 2**31 for v in present) else SqlType("BIGINT")
    if all(isinstance(v, (int, float)) for v in present):
        return SqlType("FLOAT")
    if all(isinstance(v, bytes) for v in present):
        return SqlType("VARBINARY", None if max(len(v) for v in present) > 8000 else 8000)
    longest = max(len(str(v)) for v in present)
    return SqlType("NVARCHAR", 4000 if longest <= 4000 else None)
