"""Date-time text as SQL Server reads and writes it; SQLite holds the canonical text."""

import datetime
import functools
import re

from . import errors

EMPTY_DATETIME = datetime.datetime(1900, 1, 1)
_ISO = re.compile(
    r"^\s*(\d{4})-(\d{1,2})-(\d{1,2})"
    r"(?:[ T](\d{1,2}):(\d{2})(?::(\d{2})(?:\.(\d{1,7}))?)?)?\s*$"
)
_COMPACT = re.compile(r"^\s*(\d{4})(\d{2})(\d{2})(?:\s+(\d{1,2}):(\d{2})(?::(\d{2})(?:\.(\d{1,7}))?)?)?\s*$")
_MDY = re.compile(r"^\s*(\d{1,2})/(\d{1,2})/(\d{4})(?:\s+(\d{1,2}):(\d{2})(?::(\d{2})(?:\.(\d{1,7}))?)?)?\s*$")
_MONTHS = ["jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"]
_STYLE0 = re.compile(r"^\s*([A-Za-z]{3})\s+(\d{1,2})\s+(\d{4})(?:\s+(\d{1,2}):(\d{2})\s*([AaPp][Mm]))?\s*$")


def _build(year, month, day, hour, minute, second, fraction):
    micro = int((fraction or "0").ljust(6, "0")[:6])
    try:
        return datetime.datetime(int(year), int(month), int(day), int(hour or 0), int(minute or 0),
                                 int(second or 0), micro)
    except ValueError:
        raise errors.datetime_out_of_range() from None


@functools.lru_cache(maxsize=4096)
def parse(text):
    """The moment a text names, or None when it names none; '' is SQL Server's 1900-01-01."""
    if text.strip() == "":
        return EMPTY_DATETIME
    for pattern in (_ISO, _COMPACT):
        m = pattern.match(text)
        if m:
            return _build(*m.groups())
    m = _MDY.match(text)
    if m:
        month, day, year, *rest = m.groups()
        return _build(year, month, day, *rest)
    m = _STYLE0.match(text)
    if m and m.group(1).lower() in _MONTHS:
        month = _MONTHS.index(m.group(1).lower()) + 1
        hour = int(m.group(4) or 0) % 12
        if m.group(6) and m.group(6).lower() == "pm":
            hour += 12
        return _build(m.group(3), month, m.group(2), hour, m.group(5), 0, None)
    return None


def to_datetime(value):
    """Coerce a stored or bound value to a datetime as a DATETIME column would."""
    if value is None:
        return None
    if isinstance(value, datetime.datetime):
        moment = value
    elif isinstance(value, datetime.date):
        moment = datetime.datetime(value.year, value.month, value.day)
    elif isinstance(value, (int, float)):
        moment = EMPTY_DATETIME + datetime.timedelta(days=value)
    else:
        moment = parse(str(value))
        if moment is None:
            raise errors.datetime_conversion()
    if moment.year < 1753:
        raise errors.datetime_out_of_range()
    return round_to_ticks(moment)


def round_to_ticks(moment):
    # DATETIME counts 1/300 s, so stored milliseconds end in 0, 3 or 7.
    midnight = moment.replace(hour=0, minute=0, second=0, microsecond=0)
    seconds = (moment - midnight).total_seconds()
    ticks = round(seconds * 300)
    return midnight + datetime.timedelta(milliseconds=round(ticks * 10 / 3))


def canonical(moment):
    return moment.strftime("%Y-%m-%d %H:%M:%S.") + f"{moment.microsecond // 1000:03d}"


def normalise(value):
    moment = to_datetime(value)
    return None if moment is None else canonical(moment)


def now():
    return canonical(round_to_ticks(datetime.datetime.now()))


def utc_now():
    return canonical(round_to_ticks(datetime.datetime.utcnow()))


def format_style(moment, style):
    """CONVERT(VARCHAR, datetime, style) for the styles worth having."""
    if style in (None, 0, 100):
        hour = moment.hour % 12 or 12
        ampm = "AM" if moment.hour < 12 else "PM"
        return f"{_MONTHS[moment.month - 1].capitalize()} {moment.day:2d} {moment.year} {hour:2d}:{moment.minute:02d}{ampm}"
    millis = f"{moment.microsecond // 1000:03d}"
    table = {
        20: "%Y-%m-%d %H:%M:%S",
        120: "%Y-%m-%d %H:%M:%S",
        21: "%Y-%m-%d %H:%M:%S." + millis,
        121: "%Y-%m-%d %H:%M:%S." + millis,
        23: "%Y-%m-%d",
        101: "%m/%d/%Y",
        103: "%d/%m/%Y",
        112: "%Y%m%d",
        108: "%H:%M:%S",
        126: "%Y-%m-%dT%H:%M:%S" + ("." + millis if moment.microsecond else ""),
    }
    if style not in table:
        raise errors.not_supported(f"CONVERT style {style}")
    return moment.strftime(table[style])
