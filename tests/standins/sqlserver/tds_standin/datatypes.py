"""SQL types: their TDS TYPE_INFO and value encodings, both directions."""

import datetime
import decimal
import re
import struct
import uuid

from . import datetimes, errors

# SQL_Latin1_General_CP1_CI_AS, the collation a default SQL Server install reports.
COLLATION = bytes([0x09, 0x04, 0xD0, 0x00, 0x34])
PLP_NULL = 0xFFFFFFFFFFFFFFFF
PLP_UNKNOWN = 0xFFFFFFFFFFFFFFFE

INT_SIZES = {"TINYINT": 1, "SMALLINT": 2, "INT": 4, "BIGINT": 8}
TEXT_TYPES = {"NVARCHAR", "VARCHAR", "NCHAR", "CHAR", "NTEXT", "TEXT", "SYSNAME", "XML"}
DATE_TYPES = {"DATETIME", "SMALLDATETIME", "DATETIME2", "DATE", "TIME", "DATETIMEOFFSET"}
_TYPE_TEXT = re.compile(r"^\s*(\w+)\s*(?:\(\s*(\w+)\s*(?:,\s*(\d+)\s*)?\))?\s*$")
_DAY_ZERO = datetime.date(1, 1, 1)


class SqlType:
    """A declared SQL Server type: name, length in characters (None = MAX), precision, scale."""

    def __init__(self, name, length=None, precision=None, scale=None):
        self.name = name.upper()
        self.length = length
        self.precision = precision
        self.scale = scale

    @staticmethod
    def parse(text):
        m = _TYPE_TEXT.match(text)
        if not m:
            raise errors.not_supported(f"the type {text}")
        name, first, second = m.group(1).upper(), m.group(2), m.group(3)
        if name == "NUMERIC":
            name = "DECIMAL"
        if name == "INTEGER":
            name = "INT"
        if name in TEXT_TYPES or name in ("VARBINARY", "BINARY"):
            if name in ("NTEXT", "TEXT", "XML") or (first and first.upper() == "MAX"):
                return SqlType(name, None)
            return SqlType(name, int(first) if first else 30 if name != "SYSNAME" else 128)
        if name == "DECIMAL":
            return SqlType(name, precision=int(first or 18), scale=int(second or 0))
        if name == "FLOAT" and first and int(first) <= 24:
            return SqlType("REAL")
        if name in ("DATETIME2", "TIME", "DATETIMEOFFSET"):
            return SqlType(name, scale=int(first) if first else 7)
        known = set(INT_SIZES) | DATE_TYPES | {"BIT", "FLOAT", "REAL", "UNIQUEIDENTIFIER", "MONEY"}
        if name not in known:
            raise errors.not_supported(f"the type {text}")
        return SqlType(name)

    def is_text(self):
        return self.name in TEXT_TYPES

    def is_int(self):
        return self.name in INT_SIZES

    def is_date(self):
        return self.name in DATE_TYPES

    def __repr__(self):
        return f"SqlType({self.name}, {self.length}, {self.precision}, {self.scale})"



def _decimal_size(precision):
    return 5 if precision <= 9 else 9 if precision <= 19 else 13 if precision <= 28 else 17


def _time_size(scale):
    return 3 if scale <= 2 else 4 if scale <= 4 else 5


def type_info(sql_type):
    """TYPE_INFO bytes of a column or return value."""
    n = sql_type.name
    if n in INT_SIZES:
        return bytes([0x26, INT_SIZES[n]])
    if n == "BIT":
        return bytes([0x68, 1])
    if n == "FLOAT":
        return bytes([0x6D, 8])
    if n == "REAL":
        return bytes([0x6D, 4])
    if n == "MONEY":
        return bytes([0x6E, 8])
    if n == "DECIMAL":
        return bytes([0x6A, _decimal_size(sql_type.precision), sql_type.precision, sql_type.scale])
    if n == "DATETIME":
        return bytes([0x6F, 8])
    if n == "SMALLDATETIME":
        return bytes([0x6F, 4])
    if n == "DATE":
        return bytes([0x28])
    if n == "DATETIME2":
        return bytes([0x2A, sql_type.scale])
    if n == "TIME":
        return bytes([0x29, sql_type.scale])
    if n == "DATETIMEOFFSET":
        return bytes([0x2B, sql_type.scale])
    if n == "UNIQUEIDENTIFIER":
        return bytes([0x24, 16])
    if n in ("VARBINARY", "BINARY"):
        return bytes([0xA5]) + struct.pack("<H", _max_bytes(sql_type, 1))
    # Every text goes out as NVARCHAR so no code page stands between the row and the client.
    return bytes([0xE7]) + struct.pack("<H", _max_bytes(sql_type, 2)) + COLLATION


def _max_bytes(sql_type, width):
    if sql_type.length is None or sql_type.length * width > 8000:
        return 0xFFFF
    return max(1, sql_type.length) * width


def is_plp(sql_type):
    return (sql_type.is_text() or sql_type.name in ("VARBINARY", "BINARY")) and _max_bytes(
        sql_type, 2 if sql_type.is_text() else 1) == 0xFFFF


def encode_value(sql_type, value):
    """The bytes of one value in a ROW or RETURNVALUE token."""
    n = sql_type.name
    if sql_type.is_text() or n in ("VARBINARY", "BINARY"):
        if value is None:
            return struct.pack("<Q", PLP_NULL) if is_plp(sql_type) else b"\xff\xff"
        data = value if isinstance(value, bytes) else text_of(value).encode("utf-16-le")
        if is_plp(sql_type):
            out = struct.pack("<Q", len(data))
            if data:
                out += struct.pack("<I", len(data)) + data
            return out + b"\x00\x00\x00\x00"
        return struct.pack("<H", len(data)) + data
    if value is None:
        return b"\x00"
    if n in INT_SIZES:
        size = INT_SIZES[n]
        return bytes([size]) + int(value).to_bytes(size, "little", signed=n != "TINYINT")
    if n == "BIT":
        return b"\x01" + (b"\x01" if _truth(value) else b"\x00")
    if n == "FLOAT":
        return b"\x08" + struct.pack("<d", float(value))
    if n == "REAL":
        return b"\x04" + struct.pack("<f", float(value))
    if n == "MONEY":
        units = int(decimal.Decimal(str(value)) * 10000)
        return b"\x08" + struct.pack("<iI", units >> 32, units & 0xFFFFFFFF)
    if n == "DECIMAL":
        number = decimal.Decimal(str(value)).quantize(decimal.Decimal(1).scaleb(-sql_type.scale))
        size = _decimal_size(sql_type.precision)
        magnitude = int(abs(number).scaleb(sql_type.scale))
        return bytes([size, 0 if number < 0 else 1]) + magnitude.to_bytes(size - 1, "little")
    if n in ("DATETIME", "SMALLDATETIME"):
        moment = datetimes.to_datetime(value)
        days = (moment.date() - datetimes.EMPTY_DATETIME.date()).days
        since_midnight = moment - moment.replace(hour=0, minute=0, second=0, microsecond=0)
        if n == "SMALLDATETIME":
            return b"\x04" + struct.pack("<HH", days, int(since_midnight.total_seconds() // 60))
        ticks = round(since_midnight.total_seconds() * 300)
        return b"\x08" + struct.pack("<iI", days, ticks)
    if n == "DATE":
        moment = datetimes.to_datetime(value)
        return b"\x03" + (moment.date() - _DAY_ZERO).days.to_bytes(3, "little")
    if n in ("DATETIME2", "TIME"):
        moment = datetimes.to_datetime(value)
        since_midnight = moment - moment.replace(hour=0, minute=0, second=0, microsecond=0)
        units = round(since_midnight.total_seconds() * 10**sql_type.scale)
        time_part = units.to_bytes(_time_size(sql_type.scale), "little")
        if n == "TIME":
            return bytes([len(time_part)]) + time_part
        date_part = (moment.date() - _DAY_ZERO).days.to_bytes(3, "little")
        return bytes([len(time_part) + 3]) + time_part + date_part
    if n == "UNIQUEIDENTIFIER":
        return b"\x10" + uuid.UUID(str(value)).bytes_le
    raise errors.not_supported(f"sending the type {n}")


def _truth(value):
    if isinstance(value, str):
        return value.strip().lower() not in ("0", "false", "")
    return bool(value)


def text_of(value):
    if isinstance(value, float):
        return repr(value) if not value.is_integer() else str(int(value))
    if isinstance(value, bytes):
        return value.decode("utf-8", "replace")
    return str(value)


# ---- reading parameters -------------------------------------------------------------------


class Reader:
    """Cursor over a request payload."""

    __slots__ = ("data", "pos", "end")

    def __init__(self, data, pos=0):
        self.data = data
        self.pos = pos
        self.end = len(data)

    def past_end(self):
        return errors.TdsError(4002, "The incoming tabular data stream (TDS) protocol stream is incorrect.")

    def take(self, n):
        pos = self.pos
        stop = pos + n
        if stop > self.end:
            raise self.past_end()
        self.pos = stop
        return self.data[pos:stop]

    def byte(self):
        pos = self.pos
        if pos >= self.end:
            raise self.past_end()
        self.pos = pos + 1
        return self.data[pos]

    def unpack(self, layout):
        pos = self.pos
        stop = pos + layout.size
        if stop > self.end:
            raise self.past_end()
        self.pos = stop
        return layout.unpack_from(self.data, pos)

    def u16(self):
        return self.unpack(_U16)[0]

    def u32(self):
        return self.unpack(_U32)[0]

    def u64(self):
        return self.unpack(_U64)[0]

    def b_varchar(self):
        size = self.byte()
        return self.take(size * 2).decode("utf-16-le") if size else ""

    def us_varchar(self):
        return self.take(self.u16() * 2).decode("utf-16-le")

    def done(self):
        return self.pos >= self.end


_U16 = struct.Struct("<H")
_U32 = struct.Struct("<I")
_U64 = struct.Struct("<Q")
_COLLATED_HEAD = struct.Struct("<H5s")


def _codec(collation):
    info = int.from_bytes(collation[:4], "little")
    if info & (1 << 26):
        return "utf-8"
    lcid = info & 0xFFFFF
    return {0x041E: "cp874", 0x0411: "cp932", 0x0804: "gbk", 0x0412: "cp949", 0x0404: "big5",
            0x0419: "cp1251", 0x0408: "cp1253", 0x041F: "cp1254", 0x040D: "cp1255",
            0x0401: "cp1256", 0x0425: "cp1257", 0x042A: "cp1258"}.get(lcid, "cp1252")


def _read_plp(reader):
    total = reader.u64()
    if total == PLP_NULL:
        return None
    parts = []
    while True:
        size = reader.u32()
        if size == 0:
            return b"".join(parts)
        parts.append(reader.take(size))


_FIXED_SIZES = {0x30: 1, 0x32: 1, 0x34: 2, 0x38: 4, 0x3A: 4, 0x3B: 4, 0x3C: 8, 0x3D: 8, 0x3E: 8,
                0x7A: 4, 0x7F: 8, 0x1F: 0}
_NULLABLE_KINDS = {0x26: {1: 0x30, 2: 0x34, 4: 0x38, 8: 0x7F}, 0x68: {1: 0x32}, 0x6D: {4: 0x3B, 8: 0x3E},
                   0x6E: {4: 0x7A, 8: 0x3C}, 0x6F: {4: 0x3A, 8: 0x3D}}
_SHORT_TEXTS = (0xA7, 0xAF, 0xE7, 0xEF, 0xA5, 0xAD)
_COLLATED = (0xA7, 0xAF, 0xE7, 0xEF)


def read_typed_value(reader):
    """Read TYPE_INFO and then the value of one RPC parameter."""
    t = reader.byte()
    # Texts first: nearly every parameter a client sends is one.
    if t in _SHORT_TEXTS:
        if t in _COLLATED:
            max_len, collation = reader.unpack(_COLLATED_HEAD)
        else:
            max_len, collation = reader.u16(), None
        if max_len == 0xFFFF:
            raw = _read_plp(reader)
        else:
            size = reader.u16()
            raw = None if size == 0xFFFF else reader.take(size)
        return _decode_bytes(t, raw, collation)
    if t in _FIXED_SIZES:
        return _decode_fixed(t, reader.take(_FIXED_SIZES[t]))
    if t in (0x26, 0x68, 0x6D, 0x6E, 0x6F, 0x24):
        reader.byte()
        size = reader.byte()
        raw = reader.take(size)
        if size == 0:
            return None
        if t == 0x24:
            return str(uuid.UUID(bytes_le=raw))
        return _decode_fixed(_NULLABLE_KINDS[t][size], raw)
    if t in (0x6A, 0x6C, 0x37, 0x3F):
        reader.byte()
        reader.byte()
        scale = reader.byte()
        size = reader.byte()
        if size == 0:
            return None
        raw = reader.take(size)
        magnitude = int.from_bytes(raw[1:], "little")
        number = decimal.Decimal(magnitude).scaleb(-scale)
        return number if raw[0] == 1 else -number
    if t == 0x28:
        size = reader.byte()
        if size == 0:
            return None
        return _DAY_ZERO + datetime.timedelta(days=int.from_bytes(reader.take(3), "little"))
    if t in (0x29, 0x2A, 0x2B):
        scale = reader.byte()
        size = reader.byte()
        if size == 0:
            return None
        raw = reader.take(size)
        tsize = _time_size(scale)
        since_midnight = datetime.timedelta(seconds=int.from_bytes(raw[:tsize], "little") / 10**scale)
        if t == 0x29:
            return (datetime.datetime(1900, 1, 1) + since_midnight).time()
        day = _DAY_ZERO + datetime.timedelta(days=int.from_bytes(raw[tsize:tsize + 3], "little"))
        moment = datetime.datetime(day.year, day.month, day.day) + since_midnight
        if t == 0x2B:
            offset = struct.unpack("<h", raw[tsize + 3:tsize + 5])[0]
            moment += datetime.timedelta(minutes=offset)
        return moment
    if t in (0x23, 0x63, 0x22):
        reader.u32()
        collation = reader.take(5) if t != 0x22 else None
        size = reader.u32()
        raw = None if size == 0xFFFFFFFF else reader.take(size)
        return _decode_bytes({0x23: 0xA7, 0x63: 0xE7, 0x22: 0xA5}[t], raw, collation)
    raise errors.not_supported(f"parameters of TDS type 0x{t:02X}")


def _decode_bytes(t, raw, collation):
    if raw is None:
        return None
    if t in (0xE7, 0xEF):
        return raw.decode("utf-16-le")
    if t in (0xA7, 0xAF):
        return raw.decode(_codec(collation), "replace")
    return bytes(raw)


def _decode_fixed(t, raw):
    if t == 0x1F:
        return None
    if t in (0x30, 0x34, 0x38, 0x7F):
        return int.from_bytes(raw, "little", signed=t != 0x30)
    if t == 0x32:
        return bool(raw[0])
    if t == 0x3B:
        return struct.unpack("<f", raw)[0]
    if t == 0x3E:
        return struct.unpack("<d", raw)[0]
    if t == 0x3C:
        high, low = struct.unpack("<iI", raw)
        return decimal.Decimal((high << 32) | low).scaleb(-4)
    if t == 0x7A:
        return decimal.Decimal(struct.unpack("<i", raw)[0]).scaleb(-4)
    if t == 0x3D:
        days, ticks = struct.unpack("<iI", raw)
        return datetimes.EMPTY_DATETIME + datetime.timedelta(days=days, milliseconds=round(ticks * 10 / 3))
    if t == 0x3A:
        days, minutes = struct.unpack("<HH", raw)
        return datetimes.EMPTY_DATETIME + datetime.timedelta(days=days, minutes=minutes)
    raise errors.not_supported(f"parameters of TDS type 0x{t:02X}")
