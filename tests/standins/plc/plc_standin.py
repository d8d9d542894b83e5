#!/usr/bin/env python3
"""A PLC on the far end of a serial line, for tests and benchmarks.

Answers the FX programming port, the FX computer link and Modbus RTU from its own input (X)
and output (Y) tables, and can misbehave on request: stay silent, split its replies, answer NAK,
a lone ACK, a wrong sum or CRC, a Modbus exception, another station's reply, or fixed bytes.
Controlled over a line-based TCP channel on 127.0.0.1. Python 3 standard library only.
"""

import argparse
import os
import select
import signal
import socket
import sys
import termios
import time
import tty

STX, ETX, ENQ, ACK, NAK = 0x02, 0x03, 0x05, 0x06, 0x15
POINTS = 2048  # per kind; enough for every protocol's reach

# Bytes that arrive after this much quiet start a new frame; an earlier part is dropped.
FRAME_GAP_S = 0.05


def crc16(data):
    crc = 0xFFFF
    for b in data:
        crc ^= b
        for _ in range(8):
            crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
    return crc


def with_crc(frame):
    crc = crc16(frame)
    return bytes(frame) + bytes([crc & 0xFF, crc >> 8])


def ascii_sum(data):
    return b"%02X" % (sum(data) & 0xFF)


def position_of(number):
    """The position of a point numbered as written (X17 is 15); None when it ends in 8 or 9."""
    if number % 10 > 7:
        return None
    return (number // 10) * 8 + number % 10


class Plc:
    def __init__(self, args):
        self.protocol = args.protocol
        self.station = args.station
        self.sum_check = args.sum_check
        self.crlf = args.crlf
        self.baud = args.baud
        self.bits_per_char = args.bits_per_char
        self.wire = args.wire_time
        self.clock = time.monotonic
        self.reset()

    def reset(self):
        self.x = [0] * POINTS
        self.y = [0] * POINTS
        self.fault = ("none",)
        self.requests = []
        self.train = None
        self.queued = []
        self.edges = []
        self.forces = []

    # -- pulse trains -------------------------------------------------------------------------

    def start_train(self, table, position, count, hold_reads=0, on_s=0.0, off_s=0.0):
        """`count` pulses on one point: OFF first, then ON and OFF. With `hold_reads` each level
        lasts that many reads of the image, so every level is seen whatever the poll rate;
        otherwise each level lasts its time. A train ordered while another plays waits for it,
        so that orders sent one after another all count."""
        train = {"table": table, "position": position, "phases": 2 * count,
                 "hold": hold_reads, "left": hold_reads, "on": on_s, "off": off_s, "next": None}
        if self.train:
            self.queued.append(train)
            return
        self.edges = []
        self.begin(train, self.clock())

    def begin(self, train, start):
        train["table"][train["position"]] = 0
        if not train["hold"]:
            train["next"] = start
        self.train = train

    def toggle_train(self):
        train = self.train
        table, position = train["table"], train["position"]
        table[position] ^= 1
        if table[position]:
            self.edges.append(time.time())
        train["phases"] -= 1
        if train["phases"] <= 0:
            self.train = None
            if self.queued:
                # The last OFF level keeps its time before the next train's first ON.
                ended = train["next"] if train["next"] is not None else self.clock()
                self.begin(self.queued.pop(0), ended)

    def phases_left(self):
        return sum(t["phases"] for t in ([self.train] if self.train else []) + self.queued)

    def after_read(self):
        if self.train and self.train["hold"]:
            self.train["left"] -= 1
            if self.train["left"] <= 0:
                self.train["left"] = self.train["hold"]
                self.toggle_train()

    def tick(self):
        """Advances a timed train; the seconds until its next change, None without one."""
        while self.train and not self.train["hold"]:
            now = self.clock()
            if now < self.train["next"]:
                return self.train["next"] - now
            level = self.train["table"][self.train["position"]]
            self.train["next"] += self.train["on"] if not level else self.train["off"]
            self.toggle_train()
        return None

    def is_read(self, frame):
        if self.protocol == "modbus_rtu":
            return len(frame) > 1 and frame[1] == 0x01
        if self.protocol == "programming_port":
            return len(frame) > 1 and frame[0] == STX and frame[1:2] == b"0"
        return len(frame) > 7 and frame[0] == ENQ and frame[5:7] == b"BR"

    def force(self, table, position, value):
        """A point written by the host, kept in order so a test sees every on and off."""
        table[position] = value
        self.forces.append("%s%d=%d" % ("X" if table is self.x else "Y", position, value))
        del self.forces[:-256]

    # -- frames in ----------------------------------------------------------------------------

    def take_frame(self, buf):
        """(frame, rest) when `buf` starts with a whole request, (None, buf) when more must come,
        (b"", rest) when leading bytes are skipped."""
        if not buf:
            return None, buf
        if self.protocol == "modbus_rtu":
            return (bytes(buf[:8]), buf[8:]) if len(buf) >= 8 else (None, buf)
        first = buf[0]
        if self.protocol == "programming_port":
            if first == ENQ:
                return bytes(buf[:1]), buf[1:]
            if first != STX:
                return b"", buf[1:]
            etx = buf.find(bytes([ETX]), 1)
            if etx < 0 or len(buf) < etx + 3:
                return None, buf
            return bytes(buf[:etx + 3]), buf[etx + 3:]
        # computer link: the length follows from the command and the agreed format
        tail = (2 if self.sum_check else 0) + (2 if self.crlf else 0)
        if first == ACK:
            n = 5 + (2 if self.crlf else 0)
            return (bytes(buf[:n]), buf[n:]) if len(buf) >= n else (None, buf)
        if first != ENQ:
            return b"", buf[1:]
        if len(buf) < 8:
            return None, buf
        fields = {b"BR": 7, b"BW": 8, b"PC": 0}.get(bytes(buf[5:7]), 0)
        n = 8 + fields + tail
        return (bytes(buf[:n]), buf[n:]) if len(buf) >= n else (None, buf)

    # -- replies ------------------------------------------------------------------------------

    def answer(self, frame):
        """The reply bytes for one request, None for no reply."""
        self.requests.append(frame.hex())
        del self.requests[:-64]
        kind = self.fault[0]
        if kind == "silence":
            return None
        # A PLC never answers the host's acknowledgement of its data, faulty or not: a reply to
        # it would arrive late and be read as the answer to the next request.
        if self.protocol == "computer_link" and frame[:1] == bytes([ACK]):
            return None
        if kind == "raw":
            return bytes.fromhex(self.fault[1])
        handler = {"programming_port": self.programming_port, "computer_link": self.computer_link,
                   "modbus_rtu": self.modbus}[self.protocol]
        try:
            reply = handler(frame)
        except (ValueError, IndexError):
            reply = None  # a frame that does not parse goes unanswered, as on a real line
        if reply is not None and kind == "cut":
            reply = reply[:int(self.fault[1])]
        if reply is not None and self.is_read(frame):
            self.after_read()
        return reply

    def image_byte(self, address):
        table, base = (self.x, 0x80) if address < 0xA0 else (self.y, 0xA0)
        first = (address - base) * 8
        if address < 0x80 or address >= 0xC0:
            return 0
        return sum(table[first + i] << i for i in range(8))

    def programming_port(self, frame):
        kind = self.fault[0]
        if frame == bytes([ENQ]):
            return bytes([ACK])
        body, sent_sum = frame[1:-2], frame[-2:]
        if ascii_sum(body) != sent_sum:
            return bytes([NAK])
        if kind == "ack":
            return bytes([ACK])
        if kind == "nak":
            return bytes([NAK])
        command, fields = chr(body[0]), body[1:-1].decode("ascii", "replace")
        if command == "0" and len(fields) == 6:
            address, count = int(fields[:4], 16), int(fields[4:], 16)
            data = b"".join(b"%02X" % self.image_byte(address + i) for i in range(count))
            text = data + bytes([ETX])
            total = ascii_sum(text)
            if kind == "bad-sum":
                total = b"%02X" % ((int(total, 16) + 1) & 0xFF)
            return bytes([STX]) + text + total
        if command in "78" and len(fields) == 4:
            address = int(fields[2:], 16) << 8 | int(fields[:2], 16)
            value = 1 if command == "7" else 0
            if 0x400 <= address < 0x500:
                self.force(self.x, address - 0x400, value)
            elif 0x500 <= address < 0x600:
                self.force(self.y, address - 0x500, value)
            else:
                return bytes([NAK])
            return bytes([ACK])
        return bytes([NAK])

    def computer_link(self, frame):
        kind = self.fault[0]
        if frame[0] == ACK:
            return None  # the host acknowledges our data; nothing to say
        station = frame[1:3]
        if int(station, 16) != self.station:
            return None  # another station's frame
        body_end = len(frame) - (2 if self.crlf else 0)
        if self.sum_check:
            body, sent_sum = frame[1:body_end - 2], frame[body_end - 2:body_end]
            if ascii_sum(body) != sent_sum:
                return self.cl_nak(station, "02")
        reply_station = b"%02X" % ((self.station + 1) & 0xFF) if kind == "other-station" else station
        if kind == "ack":
            return bytes([ACK])
        if kind == "nak":
            return self.cl_nak(reply_station, self.fault[1])
        command, fields = frame[5:7], frame[8:8 + {b"BR": 7, b"BW": 8}.get(frame[5:7], 0)]
        if command == b"PC":
            return self.cl_data(reply_station, b"5D")
        letter, number = chr(fields[0]), int(fields[1:5])
        table = self.x if letter == "X" else self.y
        start = position_of(number)
        if start is None or letter not in "XY":
            return self.cl_nak(reply_station, "06")
        if command == b"BR":
            count = int(fields[5:7], 16)
            data = "".join("1" if table[start + i] else "0" for i in range(count)).encode()
            return self.cl_data(reply_station, data)
        if command == b"BW":
            self.force(table, start, 1 if fields[7:8] == b"1" else 0)
            return bytes([ACK]) + reply_station + b"FF" + (b"\r\n" if self.crlf else b"")
        return self.cl_nak(reply_station, "06")

    def cl_data(self, station, data):
        text = station + b"FF" + data + bytes([ETX])
        out = bytes([STX]) + text
        if self.sum_check:
            total = ascii_sum(text)
            if self.fault[0] == "bad-sum":
                total = b"%02X" % ((int(total, 16) + 1) & 0xFF)
            out += total
        return out + (b"\r\n" if self.crlf else b"")

    def cl_nak(self, station, code):
        return bytes([NAK]) + station + b"FF" + code.encode("ascii") + (b"\r\n" if self.crlf else b"")

    def modbus(self, frame):
        kind = self.fault[0]
        if crc16(frame[:6]) != frame[6] | frame[7] << 8:
            return None  # a slave keeps quiet on a damaged frame
        if frame[0] != self.station:
            return None
        address = self.station + 1 if kind == "other-station" else self.station
        function, start, value = frame[1], frame[2] << 8 | frame[3], frame[4] << 8 | frame[5]
        if kind == "ack":
            return bytes([ACK])
        if kind == "exception":
            return self.mb_exception(address, function, int(self.fault[1]))
        if start >= 0x4800:
            table, first = self.y, start - 0x4800
        else:
            table, first = self.x, start - 0x4000
        if function == 0x01:
            if first < 0 or first + value > POINTS or not 1 <= value <= 2000:
                return self.mb_exception(address, function, 2)
            data = bytearray((value + 7) // 8)
            for i in range(value):
                data[i // 8] |= table[first + i] << (i % 8)
            reply = bytes([address, 0x01, len(data)]) + bytes(data)
        elif function == 0x05:
            if first < 0 or first >= POINTS:
                return self.mb_exception(address, function, 2)
            if value not in (0xFF00, 0x0000):
                return self.mb_exception(address, function, 3)
            self.force(table, first, 1 if value == 0xFF00 else 0)
            reply = bytes([address]) + frame[1:6]
        else:
            return self.mb_exception(address, function, 1)
        reply = with_crc(reply)
        if kind == "bad-sum":
            reply = reply[:-1] + bytes([reply[-1] ^ 0xFF])
        return reply

    def mb_exception(self, address, function, code):
        return with_crc(bytes([address, function | 0x80, code]))

    def wire_seconds(self, nbytes):
        return nbytes * self.bits_per_char / self.baud if self.wire else 0.0

    # -- control ------------------------------------------------------------------------------

    def control(self, line):
        words = line.split()
        if not words:
            return "error empty"
        cmd, rest = words[0], words[1:]
        if cmd == "ping":
            return "ok"
        if cmd == "reset":
            self.reset()
            return "ok"
        if cmd == "protocol" and rest and rest[0] in ("programming_port", "computer_link", "modbus_rtu"):
            self.protocol = rest[0]
            return "ok"
        if cmd == "station" and rest:
            self.station = int(rest[0])
            return "ok"
        if cmd == "format" and len(rest) == 2:
            self.sum_check, self.crlf = rest[0] == "1", rest[1] == "1"
            return "ok"
        if cmd == "wire" and rest:
            self.wire = rest[0] == "1"
            if len(rest) > 1:
                self.baud = int(rest[1])
            return "ok"
        if cmd == "fault" and rest:
            if rest[0] in ("none", "silence", "ack", "bad-sum", "other-station"):
                self.fault = (rest[0],)
            elif rest[0] in ("nak", "exception", "raw", "cut") and len(rest) == 2:
                if rest[0] == "raw":
                    bytes.fromhex(rest[1])
                self.fault = (rest[0], rest[1])
            elif rest[0] == "split" and len(rest) == 3:
                self.fault = ("split", int(rest[1]), int(rest[2]))
            else:
                return "error unknown fault"
            return "ok"
        if cmd in ("set", "get") and len(rest) >= 2 and rest[0] in ("X", "Y"):
            table = self.x if rest[0] == "X" else self.y
            position = int(rest[1])
            if cmd == "get":
                return str(table[position])
            table[position] = 1 if rest[2] == "1" else 0
            return "ok"
        if cmd in ("train", "pulse") and len(rest) >= 4 and rest[0] in ("X", "Y"):
            table = self.x if rest[0] == "X" else self.y
            position, count = int(rest[1]), int(rest[2])
            if cmd == "train":
                self.start_train(table, position, count, hold_reads=max(1, int(rest[3])))
            elif len(rest) == 5:
                self.start_train(table, position, count, on_s=int(rest[3]) / 1000.0,
                                 off_s=int(rest[4]) / 1000.0)
            else:
                return "error pulse needs ON and OFF times"
            return "ok"
        if cmd == "train?":
            return str(self.phases_left())
        if cmd == "edges":
            return " ".join("%.6f" % t for t in self.edges)
        if cmd == "requests":
            return " ".join(self.requests)
        if cmd == "forces":
            return " ".join(self.forces)
        if cmd == "clear":
            self.requests = []
            self.forces = []
            return "ok"
        return "error unknown command"


def write_reply(fd, plc, reply, request_len):
    delay = plc.wire_seconds(request_len + len(reply))
    if delay:
        time.sleep(delay)
    if plc.fault[0] == "split":
        pieces, gap = plc.fault[1], plc.fault[2] / 1000.0
        size = max(1, -(-len(reply) // pieces))
        for i in range(0, len(reply), size):
            if i:
                time.sleep(gap)
            os.write(fd, reply[i:i + size])
        return
    os.write(fd, reply)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--device", required=True, help="the serial line (one end of a pty pair)")
    parser.add_argument("--protocol", default="programming_port",
                        choices=("programming_port", "computer_link", "modbus_rtu"))
    parser.add_argument("--station", type=int, default=0)
    parser.add_argument("--sum-check", type=int, default=1)
    parser.add_argument("--crlf", type=int, default=0)
    parser.add_argument("--baud", type=int, default=9600)
    parser.add_argument("--bits-per-char", type=int, default=10)
    parser.add_argument("--wire-time", action="store_true", help="delay replies by their wire time")
    parser.add_argument("--control-port-file")
    args = parser.parse_args()
    plc = Plc(args)

    fd = os.open(args.device, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
    try:
        tty.setraw(fd)
    except termios.error:
        pass
    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind(("127.0.0.1", 0))
    server.listen(8)
    port = server.getsockname()[1]
    if args.control_port_file:
        tmp = args.control_port_file + ".tmp"
        with open(tmp, "w") as handle:
            handle.write("%d\n" % port)
        os.rename(tmp, args.control_port_file)
    print("CONTROL %d" % port, flush=True)

    stopping = []
    signal.signal(signal.SIGTERM, lambda *_: stopping.append(1))
    signal.signal(signal.SIGINT, lambda *_: stopping.append(1))

    clients = {}
    buf = bytearray()
    last_byte = 0.0
    while not stopping:
        wait = plc.tick()
        try:
            ready, _, _ = select.select([fd, server] + list(clients), [], [],
                                        0.2 if wait is None else min(0.2, wait))
        except InterruptedError:
            continue
        for source in ready:
            if source is server:
                conn, _ = server.accept()
                clients[conn] = b""
            elif source == fd:
                try:
                    data = os.read(fd, 4096)
                except BlockingIOError:
                    continue
                except OSError:
                    time.sleep(0.05)  # the other end is closed for now
                    continue
                now = time.monotonic()
                if buf and now - last_byte > FRAME_GAP_S:
                    buf.clear()
                last_byte = now
                buf += data
                while True:
                    frame, rest = plc.take_frame(buf)
                    if frame is None:
                        break
                    buf = bytearray(rest)
                    if frame:
                        reply = plc.answer(frame)
                        if reply:
                            write_reply(fd, plc, reply, len(frame))
            else:
                data = source.recv(4096)
                if not data:
                    del clients[source]
                    source.close()
                    continue
                pending = clients[source] + data
                while b"\n" in pending:
                    line, pending = pending.split(b"\n", 1)
                    try:
                        answer = plc.control(line.decode("utf-8").strip())
                    except (ValueError, IndexError) as error:
                        answer = "error %s" % error
                    source.sendall(answer.encode("utf-8") + b"\n")
                clients[source] = pending
    os.close(fd)
    return 0


if __name__ == "__main__":
    sys.exit(main())
