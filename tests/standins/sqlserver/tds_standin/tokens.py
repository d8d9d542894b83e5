"""Encoders for the TDS tokens the server sends."""

import struct

from . import datatypes

SERVER_NAME = "BRYL-STANDIN"
PROGRAM_NAME = "Microsoft SQL Server"
# SQL Server 2022 (16.0.1000).
SERVER_VERSION = bytes([16, 0, 0x03, 0xE8])

DONE_FINAL = 0x00
DONE_MORE = 0x01
DONE_ERROR = 0x02
DONE_COUNT = 0x10
DONE_ATTN = 0x20

CMD_SELECT = 0xC1
CMD_INSERT = 0xC3
CMD_DELETE = 0xC4
CMD_UPDATE = 0xC5


def b_varchar(text):
    data = text.encode("utf-16-le")
    return bytes([len(data) // 2]) + data


def us_varchar(text):
    data = text.encode("utf-16-le")
    return struct.pack("<H", len(data) // 2) + data


def b_varbyte(data):
    return bytes([len(data)]) + data


def _with_length(token, body):
    return bytes([token]) + struct.pack("<H", len(body)) + body


def loginack(tds_version=0x74000004):
    body = b"\x01" + struct.pack(">I", tds_version) + b_varchar(PROGRAM_NAME) + SERVER_VERSION
    return _with_length(0xAD, body)


def envchange_text(kind, new, old):
    return _with_length(0xE3, bytes([kind]) + b_varchar(new) + b_varchar(old))


def envchange_bytes(kind, new, old):
    return _with_length(0xE3, bytes([kind]) + b_varbyte(new) + b_varbyte(old))


def env_database(new, old):
    return envchange_text(1, new, old)


def env_language(new, old=""):
    return envchange_text(2, new, old)


def env_packet_size(new, old):
    return envchange_text(4, str(new), str(old))


def env_collation():
    return envchange_bytes(7, datatypes.COLLATION, b"")


def env_begin_transaction(descriptor):
    return envchange_bytes(8, descriptor, b"")


def env_commit_transaction(descriptor):
    return envchange_bytes(9, b"", descriptor)


def env_rollback_transaction(descriptor):
    return envchange_bytes(10, b"", descriptor)


def _message(token, number, state, severity, text, procedure="", line=1):
    body = (struct.pack("<iBB", number, state, severity) + us_varchar(text) + b_varchar(SERVER_NAME)
            + b_varchar(procedure) + struct.pack("<i", line))
    return _with_length(token, body)


def error(number, state, severity, text, procedure=""):
    return _message(0xAA, number, state, severity, text, procedure)


def info(number, text, state=1, severity=0):
    return _message(0xAB, number, state, severity, text)


def done(status=DONE_FINAL, command=0, count=0, token=0xFD):
    return bytes([token]) + struct.pack("<HHQ", status, command, count)


def done_proc(status=DONE_FINAL, command=0, count=0):
    return done(status, command, count, 0xFE)



def return_status(value):
    return b"\x79" + struct.pack("<i", value)


def return_value(ordinal, name, sql_type, value):
    return (b"\xAC" + struct.pack("<H", ordinal) + b_varchar(name) + b"\x01" + struct.pack("<IH", 0, 0x0001)
            + datatypes.type_info(sql_type) + datatypes.encode_value(sql_type, value))


def feature_ext_ack():
    return b"\xAE\xFF"


def colmetadata(columns):
    """columns: list of (name, SqlType, flags)."""
    out = b"\x81" + struct.pack("<H", len(columns))
    for name, sql_type, flags in columns:
        out += struct.pack("<IH", 0, flags) + datatypes.type_info(sql_type) + b_varchar(name[:128])
    return out


def row(columns, values):
    return b"\xD1" + b"".join(datatypes.encode_value(c[1], v) for c, v in zip(columns, values))
