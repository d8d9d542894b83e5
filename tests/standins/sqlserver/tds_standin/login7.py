"""LOGIN7: the fields the server needs from a client's login."""

import struct


class Login:
    def __init__(self):
        self.tds_version = 0
        self.packet_size = 4096
        self.host = ""
        self.user = ""
        self.password = ""
        self.app = ""
        self.server = ""
        self.database = ""
        self.language = ""
        self.feature_ext = False
        self.integrated_security = False


def _decode_password(raw):
    # The client swaps the nibbles of every byte and XORs it with 0xA5.
    plain = bytes((((b ^ 0xA5) << 4) & 0xF0) | ((b ^ 0xA5) >> 4) for b in raw)
    return plain.decode("utf-16-le", "replace")


def parse(payload):
    if len(payload) < 94:
        raise ValueError("LOGIN7 too short")
    login = Login()
    (_, login.tds_version, login.packet_size, _, _, _, _, flags2, _, flags3) = struct.unpack(
        "<IIIIIIBBBB", payload[:28])
    login.integrated_security = bool(flags2 & 0x80)
    login.feature_ext = bool(flags3 & 0x10)

    def text(index, password=False):
        offset, length = struct.unpack("<HH", payload[36 + index * 4:40 + index * 4])
        raw = payload[offset:offset + length * 2]
        return _decode_password(raw) if password else raw.decode("utf-16-le", "replace")

    login.host = text(0)
    login.user = text(1)
    login.password = text(2, password=True)
    login.app = text(3)
    login.server = text(4)
    login.language = text(7)
    login.database = text(8)
    return login
