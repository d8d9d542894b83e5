"""Test fixtures: the stand-in as a process, the test CA, and the real FreeTDS ODBC driver
driven through the probe program."""

import atexit
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.normpath(os.path.join(HERE, "..", "..", ".."))
SERVER = os.path.join(HERE, "sqlserver_standin.py")
MAKE_CA = os.path.join(REPO, "tests", "standins", "make-test-ca.sh")
PROBE_SOURCE = os.path.join(HERE, "probe", "odbc_probe.c")
DRIVER = "/usr/lib/x86_64-linux-gnu/odbc/libtdsodbc.so"
USER = "station"
# FreeTDS 1.3 keeps "}}" doubled inside a braced connection-string value, so no "}" here.
PASSWORD = "Pa55'w]rd;{x"
# Waits for the stand-in and for the driver's login: bounds that end a hang, generous enough for a
# machine several times slower than a quiet one.
START_BOUND = 60.0
STOP_BOUND = 60.0
LOGIN_BOUND = 60

sys.path.insert(0, HERE)
from tds_standin import control  # noqa: E402

_shared = {}
_shared_lock = threading.Lock()


def shared_folder():
    """One temporary folder per test run for the probe binary and the test CA."""
    with _shared_lock:
        if "folder" not in _shared:
            folder = tempfile.mkdtemp(prefix="sqlserver-standin-tests-")
            subprocess.run(["gcc", "-O1", "-o", os.path.join(folder, "odbc_probe"), PROBE_SOURCE, "-lodbc"],
                           check=True, capture_output=True, timeout=120)
            subprocess.run([MAKE_CA, os.path.join(folder, "tls")], check=True, capture_output=True, timeout=120)
            _shared["folder"] = folder
            atexit.register(shutil.rmtree, folder, True)
        return _shared["folder"]


def tls_dir():
    return os.path.join(shared_folder(), "tls")


def to_hex(text):
    return text.encode("utf-8").hex()


class StandIn:
    """The stand-in as a child process, stopped by its process id."""

    def __init__(self, folder, *extra, db=None, port=0, tls=True):
        self.folder = folder
        self.db = db or os.path.join(folder, "bryl.sqlite")
        self.extra = list(extra)
        self.tls = tls
        self.port = port
        self.control_port = None
        self.process = None
        self.stderr_path = os.path.join(folder, "standin.stderr")

    def start(self, timeout=START_BOUND):
        args = [sys.executable, SERVER, "--db", self.db, "--user", USER, "--password", PASSWORD,
                "--port", str(self.port)] + self.extra
        if self.tls:
            args += ["--tls-dir", tls_dir()]
        stderr = open(self.stderr_path, "ab")
        self.process = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=stderr, text=True)
        stderr.close()
        deadline = time.monotonic() + timeout
        lines = {}
        while len(lines) < 2:
            if time.monotonic() > deadline or self.process.poll() is not None:
                self.stop()
                with open(self.stderr_path, encoding="utf-8", errors="replace") as handle:
                    raise RuntimeError(f"stand-in did not start: {handle.read()}")
            line = self.process.stdout.readline()
            if line:
                key, value = line.split()
                lines[key] = int(value)
        self.port = lines["PORT"]
        self.control_port = lines["CONTROL"]
        return self

    def stop(self, timeout=STOP_BOUND):
        """SIGTERM by process id; returns the exit code."""
        if self.process is None:
            return None
        if self.process.poll() is None:
            os.kill(self.process.pid, signal.SIGTERM)
            try:
                self.process.wait(timeout)
            except subprocess.TimeoutExpired:
                os.kill(self.process.pid, signal.SIGKILL)
                self.process.wait(timeout)
        self.process.stdout.close()
        code, self.process = self.process.returncode, None
        return code

    def control(self, line):
        answer = control.send(self.control_port, line)
        if not answer.startswith("OK"):
            raise AssertionError(f"control {line!r}: {answer}")
        return answer


class StatementResult:
    def __init__(self):
        self.ok = False
        self.diags = []  # (sqlstate, native error, message)
        self.results = []  # (columns [(name, sql type)], rows [[text or None]], row count)

    def rows(self, index=0):
        return self.results[index][1]

    def messages(self):
        return " | ".join(d[2] for d in self.diags)

    def native_errors(self):
        return [d[1] for d in self.diags]


class Session:
    """Connection details for the probe: a private freetds.conf section and ODBC driver list."""

    def __init__(self, folder, standin, ca_file=None, host="localhost", encryption="require"):
        folder = tempfile.mkdtemp(prefix="client-", dir=folder)
        self.folder = folder
        self.standin = standin
        conf = os.path.join(folder, "freetds.conf")
        with open(conf, "w", encoding="utf-8") as handle:
            handle.write(
                "[global]\n[standin]\n"
                f"    host = {host}\n    port = {standin.port}\n    tds version = 7.4\n"
                "    client charset = UTF-8\n"
                f"    encryption = {encryption}\n    ca file = {ca_file or os.path.join(tls_dir(), 'ca.pem')}\n"
                "    check certificate hostname = yes\n")
        with open(os.path.join(folder, "odbcinst.ini"), "w", encoding="utf-8") as handle:
            handle.write(f"[FreeTDS]\nDriver = {DRIVER}\n")
        open(os.path.join(folder, "odbc.ini"), "w").close()
        self.env = dict(os.environ, FREETDSCONF=conf, ODBCSYSINI=folder, ODBCINI=os.path.join(folder, "odbc.ini"))
        self.env.pop("TDSDUMP", None)

    def connection_string(self, user=USER, password=PASSWORD, database="BRYL"):
        def braced(value):
            return "{" + value + "}"
        return f"DRIVER={{FreeTDS}};Servername=standin;UID={braced(user)};PWD={braced(password)};Database={database}"

    def run(self, lines, user=USER, password=PASSWORD, database="BRYL", login_timeout=LOGIN_BOUND, timeout=180):
        """Run probe script lines; returns (connected, connect diags, [StatementResult])."""
        probe = os.path.join(shared_folder(), "odbc_probe")
        completed = subprocess.run([probe, self.connection_string(user, password, database), str(login_timeout)],
                                   input="\n".join(lines) + "\n", capture_output=True, text=True,
                                   env=self.env, timeout=timeout)
        return _parse(completed.stdout)


def _parse(output):
    connected = False
    connect_diags = []
    results = []
    current = StatementResult()
    for line in output.splitlines():
        words = line.split(" ")
        if words[0] == "DIAG":
            diag = (words[1], int(words[2]), bytes.fromhex(words[3]).decode("utf-8", "replace"))
            (current.diags if connected else connect_diags).append(diag)
        elif words[0] == "CONNECTED":
            connected = True
        elif words[0] == "COLS":
            columns = []
            for item in words[1:]:
                name, sql_type = item.rsplit(":", 1)
                columns.append((bytes.fromhex(name).decode("utf-8"), int(sql_type)))
            current.results.append((columns, [], None))
        elif words[0] == "ROW":
            values = [None if w == "NULL" else bytes.fromhex(w).decode("utf-8", "replace") for w in words[1:]]
            current.results[-1][1].append(values)
        elif words[0] == "ROWCOUNT":
            count = int(words[1])
            if current.results and current.results[-1][2] is None:
                columns, rows, _ = current.results[-1]
                current.results[-1] = (columns, rows, count)
            else:
                current.results.append(([], [], count))
        elif words[0] in ("OK", "FAILED"):
            current.ok = words[0] == "OK"
            results.append(current)
            current = StatementResult()
    return connected, connect_diags, results


def exec_line(sql, *params):
    return " ".join(["exec", to_hex(sql)] + [_param(p) for p in params])


def execute_line(*params):
    return " ".join(["execute"] + [_param(p) for p in params])


def prepare_line(sql):
    return f"prepare {to_hex(sql)}"


def _param(value):
    if value is None:
        return "n"
    if isinstance(value, int):
        return f"i:{value}"
    # FreeTDS 1.3 cuts an SQL_WVARCHAR parameter to 4000 characters without a word; only
    # SQL_WLONGVARCHAR goes out as NVARCHAR(MAX).
    return f"{'W' if len(value) > 4000 else 'w'}:{to_hex(value)}"


class TempFolder:
    def __init__(self):
        self.path = tempfile.mkdtemp(prefix="sqlserver-standin-case-")

    def cleanup(self):
        shutil.rmtree(self.path, ignore_errors=True)
