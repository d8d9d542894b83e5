"""SQLite functions and collations that give T-SQL's meanings to the translated statements."""

import datetime
import decimal
import functools
import re
import uuid

from . import datetimes, errors
from .datatypes import SqlType


class FunctionErrors:
    """SQLite reports any exception of a function as one generic text; keep the real one."""

    def __init__(self):
        self.last = None

    def wrap(self, fn):
        def call(*args):
            try:
                return fn(*args)
            except errors.TdsError as exc:
                self.last = exc
                raise
        return call


def collate_ci(a, b):
    # SQL_Latin1_General_CP1_CI_AS: case-blind, trailing blanks ignored. Every index search and
    # key check comes here, so the fold is written out in place.
    if a == b:
        return 0
    a, b = a.rstrip(" ").casefold(), b.rstrip(" ").casefold()
    return (a > b) - (a < b)


def collate_datetime(a, b):
    try:
        left, right = datetimes.parse(a), datetimes.parse(b)
    except errors.TdsError:
        left = right = None
    if left is None or right is None:
        return collate_ci(a, b)
    return (left > right) - (left < right)


@functools.lru_cache(maxsize=1024)
def _like_regex(pattern, escape):
    out = []
    i = 0
    while i < len(pattern):
        c = pattern[i]
        if escape and c == escape and i + 1 < len(pattern):
            out.append(re.escape(pattern[i + 1]))
            i += 2
            continue
        if c == "%":
            out.append(".*")
        elif c == "_":
            out.append(".")
        elif c == "[":
            close = pattern.find("]", i + 2)
            if close == -1:
                out.append(re.escape(c))
            else:
                out.append(_like_set(pattern[i + 1:close]))
                i = close
        else:
            out.append(re.escape(c))
        i += 1
    return re.compile("".join(out), re.S | re.I)


def _like_set(content):
    negate = content.startswith("^") and len(content) > 1
    if negate:
        content = content[1:]
    parts = []
    k = 0
    while k < len(content):
        if k + 2 < len(content) and content[k + 1] == "-":
            parts.append(re.escape(content[k]) + "-" + re.escape(content[k + 2]))
            k += 3
        else:
            parts.append(re.escape(content[k]))
            k += 1
    return "[" + ("^" if negate else "") + "".join(parts) + "]"


def like(pattern, value, escape=None):
    if pattern is None or value is None:
        return None
    return 1 if _like_regex(str(pattern), escape).fullmatch(str(value)) else 0


def _as_datetime(value):
    return datetimes.to_datetime(value)


def _add_months(moment, months):
    month = moment.month - 1 + months
    year = moment.year + month // 12
    month = month % 12 + 1
    last_day = [31, 29 if year % 4 == 0 and (year % 100 != 0 or year % 400 == 0) else 28, 31, 30, 31, 30,
                31, 31, 30, 31, 30, 31][month - 1]
    return moment.replace(year=year, month=month, day=min(moment.day, last_day))


def dateadd(part, number, value):
    if number is None or value is None:
        return None
    moment = _as_datetime(value)
    n = int(float(number))
    if part == "year":
        moment = _add_months(moment, 12 * n)
    elif part == "quarter":
        moment = _add_months(moment, 3 * n)
    elif part == "month":
        moment = _add_months(moment, n)
    else:
        step = {"dayofyear": 86400, "day": 86400, "weekday": 86400, "week": 7 * 86400, "hour": 3600,
                "minute": 60, "second": 1, "millisecond": 0.001}[part]
        moment = moment + datetime.timedelta(seconds=n * step)
    return datetimes.canonical(datetimes.round_to_ticks(moment))


def datediff(part, start, end):
    if start is None or end is None:
        return None
    a, b = _as_datetime(start), _as_datetime(end)
    # DATEDIFF counts the boundaries crossed, not whole elapsed units.
    if part == "year":
        return b.year - a.year
    if part == "quarter":
        return (b.year * 4 + (b.month - 1) // 3) - (a.year * 4 + (a.month - 1) // 3)
    if part == "month":
        return (b.year * 12 + b.month) - (a.year * 12 + a.month)
    if part in ("day", "dayofyear", "weekday"):
        return (b.date() - a.date()).days
    if part == "week":
        def sunday(d):
            return d.date() - datetime.timedelta(days=(d.weekday() + 1) % 7)
        return (sunday(b) - sunday(a)).days // 7
    unit = {"hour": 3600, "minute": 60, "second": 1}.get(part)
    if unit is not None:
        def floor(d):
            return int((d - datetimes.EMPTY_DATETIME).total_seconds() // unit)
        return floor(b) - floor(a)
    return int((b - a).total_seconds() * 1000)


def datepart(part, value):
    if value is None:
        return None
    moment = _as_datetime(value)
    return {
        "year": moment.year, "quarter": (moment.month - 1) // 3 + 1, "month": moment.month,
        "dayofyear": moment.timetuple().tm_yday, "day": moment.day,
        "week": int(moment.strftime("%U")) + 1, "weekday": (moment.weekday() + 1) % 7 + 1,
        "hour": moment.hour, "minute": moment.minute, "second": moment.second,
        "millisecond": moment.microsecond // 1000,
    }[part]


def datename(part, value):
    if value is None:
        return None
    moment = _as_datetime(value)
    if part == "month":
        return moment.strftime("%B")
    if part == "weekday":
        return moment.strftime("%A")
    return str(datepart(part, value))


def _int_value(value, type_name):
    if isinstance(value, bool):
        return int(value)
    if isinstance(value, int):
        result = value
    elif isinstance(value, float):
        result = int(value)
    elif isinstance(value, bytes):
        result = int.from_bytes(value, "big")
    else:
        text = str(value).strip()
        if text == "":
            return 0
        if not re.fullmatch(r"[+-]?\d+", text):
            raise errors.int_conversion(value, type_name.lower())
        result = int(text)
    bits = {"TINYINT": 8, "SMALLINT": 16, "INT": 32, "BIGINT": 64}[type_name]
    low, high = (0, 255) if type_name == "TINYINT" else (-(2 ** (bits - 1)), 2 ** (bits - 1) - 1)
    if not low <= result <= high:
        raise errors.TdsError(8115, f"Arithmetic overflow error converting expression to data type {type_name.lower()}.")
    return result


def _bit_value(value):
    if isinstance(value, str):
        text = value.strip().lower()
        if text in ("true", "1"):
            return 1
        if text in ("false", "0", ""):
            return 0
        raise errors.TdsError(245, f"Conversion failed when converting the nvarchar value '{value}' to data type bit.")
    return 1 if value else 0


# Called for every value stored or converted, with a handful of distinct type texts.
_declared_type = functools.lru_cache(maxsize=1024)(SqlType.parse)


def convert(type_text, value, style=None, source_is_date=0):
    """CAST and CONVERT for the types that SQLite's own CAST gets wrong."""
    if value is None:
        return None
    target = _declared_type(type_text)
    if target.is_text():
        if source_is_date:
            moment = datetimes.to_datetime(value)
            text = datetimes.format_style(moment, None if style is None else int(style))
        elif isinstance(value, float):
            text = repr(value)
        else:
            text = str(value)
        return text
    if target.name in ("DATETIME", "SMALLDATETIME", "DATETIME2"):
        if isinstance(value, str) and style is not None and int(style) in (103,):
            day, month, rest = value.split("/", 2)
            value = f"{rest[:4]}-{month}-{day}{rest[4:]}"
        return datetimes.normalise(value)
    if target.name == "DATE":
        return datetimes.to_datetime(value).strftime("%Y-%m-%d")
    if target.name == "TIME":
        return datetimes.to_datetime(value).strftime("%H:%M:%S")
    if target.is_int():
        return _int_value(value, target.name)
    if target.name == "BIT":
        return _bit_value(value)
    if target.name in ("FLOAT", "REAL"):
        try:
            return float(value)
        except ValueError:
            raise errors.TdsError(8114, "Error converting data type nvarchar to float.") from None
    if target.name in ("DECIMAL", "MONEY"):
        try:
            number = decimal.Decimal(str(value).strip())
        except decimal.InvalidOperation:
            raise errors.TdsError(8114, "Error converting data type nvarchar to numeric.") from None
        scale = target.scale if target.name == "DECIMAL" else 4
        return str(number.quantize(decimal.Decimal(1).scaleb(-scale), rounding=decimal.ROUND_HALF_UP))
    if target.name == "UNIQUEIDENTIFIER":
        return str(uuid.UUID(str(value))).upper()
    return value


def coerce(value, type_text, table, column):
    """A stored value in its column's form, or the error SQL Server gives for it."""
    if value is None:
        return None
    target = _declared_type(type_text)
    if target.is_text():
        text = value if isinstance(value, str) else convert(type_text, value)
        if target.length is not None and len(text) > target.length:
            if len(text.rstrip(" ")) > target.length:
                raise errors.truncated(table, column, text[:target.length])
            text = text[:target.length]
        return text
    if target.is_date():
        if target.name == "DATE":
            return convert("DATE", value)
        return datetimes.normalise(value)
    return convert(type_text, value)


def duplicate_key(kind, constraint, table, *values):
    shown = ", ".join("NULL" if v is None else str(v) for v in values)
    if kind == "PRIMARY KEY":
        raise errors.duplicate_key(constraint, table, shown)
    raise errors.TdsError(
        2627,
        f"Violation of UNIQUE KEY constraint '{constraint}'. Cannot insert duplicate key in object "
        f"'{table}'. The duplicate key value is ({shown}).",
        14,
    )


def not_null(value, column, table, action):
    if value is None:
        raise errors.null_not_allowed(column, table, action)
    return value


def _len(value):
    return None if value is None else len(str(value).rstrip(" "))


def _left(value, n):
    return None if value is None or n is None else str(value)[:max(0, int(n))]


def _right(value, n):
    if value is None or n is None:
        return None
    n = int(n)
    return str(value)[-n:] if n > 0 else ""


def _charindex(needle, haystack, start=1):
    if needle is None or haystack is None:
        return None
    return str(haystack).casefold().find(str(needle).casefold(), max(0, int(start or 1) - 1)) + 1


def _concat(*values):
    return "".join("" if v is None else str(v) for v in values)


def register(connection, session):
    """Install everything the translated statements call; session supplies per-connection values."""
    errs = session.function_errors
    connection.create_collation("TDS_CI", collate_ci)
    connection.create_collation("TDS_DT", collate_datetime)
    table = [
        ("like", 2, like), ("like", 3, like),
        ("tds_getdate", 0, datetimes.now), ("tds_getutcdate", 0, datetimes.utc_now),
        ("tds_dateadd", 3, dateadd), ("tds_datediff", 3, datediff),
        ("tds_datepart", 2, datepart), ("tds_datename", 2, datename),
        ("tds_convert", 4, convert), ("tds_coerce", 4, coerce),
        ("tds_duplicate_key", -1, duplicate_key), ("tds_not_null", 4, not_null),
        ("tds_len", 1, _len), ("tds_left", 2, _left), ("tds_right", 2, _right),
        ("tds_charindex", 2, _charindex), ("tds_charindex", 3, _charindex), ("tds_concat", -1, _concat),
        ("tds_upper", 1, lambda v: None if v is None else str(v).upper()),
        ("tds_lower", 1, lambda v: None if v is None else str(v).lower()),
        ("tds_newid", 0, lambda: str(uuid.uuid4()).upper()),
        ("tds_space", 1, lambda n: None if n is None else " " * int(n)),
        ("tds_replicate", 2, lambda v, n: None if v is None or n is None else str(v) * int(n)),
        ("tds_str", 1, lambda v: None if v is None else f"{float(v):10.0f}"),
        ("tds_trancount", 0, lambda: session.transaction_count),
        ("tds_spid", 0, lambda: session.spid),
        ("tds_db_name", 0, lambda: session.database),
    ]
    for name, count, fn in table:
        deterministic = name not in ("tds_getdate", "tds_getutcdate", "tds_newid", "tds_trancount", "tds_spid",
                                     "tds_db_name")
        connection.create_function(name, count, errs.wrap(fn), deterministic=deterministic)
