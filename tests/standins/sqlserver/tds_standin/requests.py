"""Decoding of the client's request messages: SQL batch, RPC and transaction manager."""

import functools
import struct

from . import datatypes, errors

PROCEDURE_IDS = {1: "sp_cursor", 2: "sp_cursoropen", 3: "sp_cursorprepare", 4: "sp_cursorexecute",
                 5: "sp_cursorprepexec", 6: "sp_cursorunprepare", 7: "sp_cursorfetch", 8: "sp_cursoroption",
                 9: "sp_cursorclose", 10: "sp_executesql", 11: "sp_prepare", 12: "sp_execute",
                 13: "sp_prepexec", 14: "sp_prepexecrpc", 15: "sp_unprepare"}
MAX_PARAMETERS = 2100
# The batch flags that end one call's parameters: the next call follows.
_CALL_ENDS = (0xFF, 0x80, 0xFE)

TM_BEGIN = 5
TM_COMMIT = 7
TM_ROLLBACK = 8


class Parameter:
    __slots__ = ("name", "status", "value")

    def __init__(self, name, status, value):
        self.name = name
        self.status = status
        self.value = value

    def is_output(self):
        return bool(self.status & 0x01)


class Call:
    def __init__(self, procedure, options, parameters):
        self.procedure = procedure
        self.options = options
        self.parameters = parameters


def skip_all_headers(payload):
    """Offset of the request body after ALL_HEADERS (TDS 7.2 and later)."""
    if len(payload) < 4:
        return 0
    total = struct.unpack("<I", payload[:4])[0]
    # A body that starts with its own length as a plausible header block holds headers.
    if 4 <= total <= len(payload) and (total == 4 or struct.unpack("<I", payload[4:8])[0] <= total):
        return total
    return 0


def sql_batch(payload):
    return payload[skip_all_headers(payload):].decode("utf-16-le")


def rpc_calls(payload):
    reader = datatypes.Reader(payload, skip_all_headers(payload))
    calls = []
    while not reader.done():
        length = reader.u16()
        if length == 0xFFFF:
            number = reader.u16()
            procedure = PROCEDURE_IDS.get(number, f"#{number}")
        else:
            procedure = reader.take(length * 2).decode("utf-16-le")
        options = reader.u16()
        parameters = []
        read_value = datatypes.read_typed_value
        while not reader.done():
            if reader.data[reader.pos] in _CALL_ENDS:
                reader.pos += 1
                break
            name = reader.b_varchar()
            status = reader.byte()
            parameters.append(Parameter(name, status, read_value(reader)))
            if len(parameters) > MAX_PARAMETERS:
                raise errors.too_many_parameters()
        calls.append(Call(procedure, options, parameters))
    return calls


def transaction_request(payload):
    """(request type, begin a new transaction afterwards)."""
    reader = datatypes.Reader(payload, skip_all_headers(payload))
    kind = reader.u16()
    if kind == TM_BEGIN:
        return kind, False
    if kind in (TM_COMMIT, TM_ROLLBACK):
        reader.b_varchar()
        flags = reader.byte() if not reader.done() else 0
        return kind, bool(flags & 0x01)
    raise errors.not_supported(f"transaction manager request {kind}")


# Every execution of a prepared statement binds against its declarations again: read once, as
# the server reads them once at prepare.
@functools.lru_cache(maxsize=1024)
def parameter_names(definitions):
    """Names declared in an sp_executesql parameter list such as '@P1 nvarchar(4000),@P2 int'."""
    names = []
    depth = 0
    current = ""
    for ch in definitions or "":
        if ch == "(":
            depth += 1
        elif ch == ")":
            depth -= 1
        if ch == "," and depth == 0:
            names.append(current)
            current = ""
        else:
            current += ch
    if current.strip():
        names.append(current)
    return tuple(piece.strip().split()[0] for piece in names if piece.strip())
