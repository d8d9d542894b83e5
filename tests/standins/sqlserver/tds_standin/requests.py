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
        calls.append(Call(procedure, options, _parameters(reader)))
    return calls


# Status, type, maximum length, collation and length of a short NVARCHAR parameter: what nearly
# every parameter of a client is, so read in one step.
_NVARCHAR_HEAD = struct.Struct("<BBH5sH")
_NVARCHAR = 0xE7


def _parameters(reader):
    """One call's parameters, up to the flag that ends them or the end of the request."""
    parameters = []
    data = reader.data
    end = reader.end
    pos = reader.pos
    while pos < end:
        if data[pos] in _CALL_ENDS:
            pos += 1
            break
        name_end = pos + 1 + 2 * data[pos]
        value_start = name_end + _NVARCHAR_HEAD.size
        short_text = value_start <= end and data[name_end + 1] == _NVARCHAR
        if short_text:
            status, _, max_len, _, size = _NVARCHAR_HEAD.unpack_from(data, name_end)
            # NVARCHAR(MAX) comes in chunks.
            short_text = max_len != 0xFFFF
        if short_text:
            name = data[pos + 1:name_end].decode("utf-16-le")
            if size == 0xFFFF:
                value, pos = None, value_start
            else:
                pos = value_start + size
                if pos > end:
                    raise reader.past_end()
                value = data[value_start:pos].decode("utf-16-le")
        else:
            reader.pos = pos
            name = reader.b_varchar()
            status = reader.byte()
            value = datatypes.read_typed_value(reader)
            pos = reader.pos
        parameters.append(Parameter(name, status, value))
        if len(parameters) > MAX_PARAMETERS:
            raise errors.too_many_parameters()
    reader.pos = pos
    return parameters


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
