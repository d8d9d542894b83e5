"""PRELOGIN: read the client's options, answer with the server's."""

import struct

from . import tokens

VERSION = 0x00
ENCRYPTION = 0x01
INSTOPT = 0x02
THREADID = 0x03
MARS = 0x04
TERMINATOR = 0xFF

ENCRYPT_OFF = 0x00
ENCRYPT_ON = 0x01
ENCRYPT_NOT_SUP = 0x02
ENCRYPT_REQ = 0x03


def parse(payload):
    options = {}
    pos = 0
    while pos < len(payload) and payload[pos] != TERMINATOR:
        if pos + 5 > len(payload):
            raise ValueError("PRELOGIN option table cut short")
        kind, offset, length = struct.unpack(">BHH", payload[pos:pos + 5])
        options[kind] = payload[offset:offset + length]
        pos += 5
    return options


def choose_encryption(client_value, can_encrypt):
    """The server's answer: whole-stream TLS, login-only TLS, or none."""
    if not can_encrypt or client_value == ENCRYPT_NOT_SUP:
        return ENCRYPT_NOT_SUP
    if client_value == ENCRYPT_OFF:
        return ENCRYPT_OFF
    return ENCRYPT_ON


def build(encryption):
    entries = [
        (VERSION, tokens.SERVER_VERSION + b"\x00\x00"),
        (ENCRYPTION, bytes([encryption])),
        (INSTOPT, b"\x00"),
        (THREADID, b""),
        (MARS, b"\x00"),
    ]
    table_size = len(entries) * 5 + 1
    table = b""
    data = b""
    for kind, value in entries:
        table += struct.pack(">BHH", kind, table_size + len(data), len(value))
        data += value
    return table + bytes([TERMINATOR]) + data
