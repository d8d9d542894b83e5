"""The PLC stand-in's own checks: its frames, its tables and its fault modes, in process, and
one exchange over a real pseudo-terminal pair."""

import argparse
import os
import select
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import plc_standin as s  # noqa: E402


def plc(protocol="programming_port", station=0, sum_check=1, crlf=0):
    args = argparse.Namespace(protocol=protocol, station=station, sum_check=sum_check, crlf=crlf,
                              baud=9600, bits_per_char=10, wire_time=False)
    return s.Plc(args)


def answer(p, hex_frame):
    frame, rest = p.take_frame(bytearray.fromhex(hex_frame))
    assert frame and not rest, (frame, rest)
    reply = p.answer(frame)
    return reply.hex(" ").upper() if reply is not None else None


class FramesTest(unittest.TestCase):
    def test_crc_and_sums(self):
        self.assertEqual(s.crc16(b"123456789"), 0x4B37)
        self.assertEqual(s.with_crc(bytes.fromhex("010140000008"))[-2:].hex(), "280c")
        self.assertEqual(s.ascii_sum(bytes.fromhex("3030303830303103")), b"5C")
        self.assertEqual(s.position_of(17), 15)
        self.assertIsNone(s.position_of(8))

    def test_programming_port(self):
        p = plc()
        p.x[0] = p.x[2] = 1
        self.assertEqual(answer(p, "05"), "06")
        self.assertEqual(answer(p, "02 30 30 30 38 30 30 31 03 35 43"), "02 30 35 03 36 38")
        self.assertEqual(answer(p, "02 37 30 34 30 35 03 30 33"), "06")
        self.assertEqual(p.y[4], 1)
        self.assertEqual(answer(p, "02 30 30 30 41 30 30 31 03 36 35"), "02 31 30 03 36 34")
        self.assertEqual(answer(p, "02 37 30 34 30 35 03 30 30"), "15", "a wrong sum is refused")
        self.assertEqual(p.control("forces"), "Y4=1", "only the accepted write is recorded")

    def test_computer_link_formats_and_stations(self):
        p = plc("computer_link", station=5, crlf=1)
        p.x[0] = p.x[7] = 1
        reply = answer(p, "05 30 35 46 46 42 52 33 58 30 30 30 30 30 38 33 38 0D 0A")
        self.assertEqual(bytes.fromhex(reply.replace(" ", "")), b"\x0205FF10000001\x0376\r\n")
        self.assertIsNone(answer(p, "06 30 35 46 46 0D 0A"), "the host's ACK gets no reply")
        other = plc("computer_link", station=1)
        self.assertIsNone(answer(other, "05 30 30 46 46 42 52 30 58 30 30 30 30 30 38 33 30"))
        bare = plc("computer_link", sum_check=0)
        self.assertEqual(answer(bare, "05 30 30 46 46 42 57 30 59 30 30 30 34 30 31 31"), "06 30 30 46 46")
        self.assertEqual(bare.y[4], 1)
        self.assertEqual(bare.control("forces"), "Y4=1")

    def test_modbus(self):
        p = plc("modbus_rtu", station=1)
        p.x[0] = p.x[7] = 1
        self.assertEqual(answer(p, "01 01 40 00 00 08 28 0C"), "01 01 01 81 91 E8")
        self.assertEqual(answer(p, "01 05 48 04 FF 00 DA 5B"), "01 05 48 04 FF 00 DA 5B")
        self.assertEqual(p.y[4], 1)
        self.assertEqual(answer(p, "01 05 48 04 00 00 9B AB"), "01 05 48 04 00 00 9B AB")
        self.assertEqual(p.control("forces"), "Y4=1 Y4=0", "every write, in order")
        self.assertEqual(p.control("clear"), "ok")
        self.assertEqual(p.control("forces"), "")
        self.assertIsNone(answer(p, "01 01 40 00 00 08 28 0D"), "a damaged frame is ignored")
        self.assertIsNone(answer(p, "02 01 40 00 00 08 28 3F"), "another station's frame")
        self.assertEqual(answer(p, "01 01 00 00 00 08 3D CC"), "01 81 02 C1 91")

    def test_faults(self):
        p = plc("modbus_rtu", station=1)
        read = "01 01 40 00 00 08 28 0C"
        good = s.with_crc(bytes([1, 1, 1, 0]))

        def shown(frame):
            return frame.hex(" ").upper()

        cases = [("fault silence", None), ("fault exception 2", "01 81 02 C1 91"),
                 ("fault ack", "06"), ("fault other-station", shown(s.with_crc(bytes([2, 1, 1, 0])))),
                 ("fault bad-sum", shown(good[:-1] + bytes([good[-1] ^ 0xFF]))),
                 ("fault cut 3", "01 01 01"), ("fault raw 0a0b", "0A 0B"), ("fault none", shown(good))]
        for command, expected in cases:
            self.assertEqual(p.control(command), "ok")
            self.assertEqual(answer(p, read), expected, command)
        self.assertEqual(p.control("fault bogus"), "error unknown fault")
        pp = plc()
        pp.control("fault nak 06")
        self.assertEqual(answer(pp, "05"), "06", "the handshake is answered whatever the fault")
        self.assertEqual(answer(pp, "02 30 30 30 38 30 30 31 03 35 43"), "15")
        cl = plc("computer_link")
        cl.control("fault nak 06")
        self.assertEqual(answer(cl, "05 30 30 46 46 42 52 30 58 30 30 30 30 30 38 33 30"),
                         "15 30 30 46 46 30 36")

    def test_partial_and_junk_input(self):
        p = plc()
        frame, rest = p.take_frame(bytearray.fromhex("02 30 30 30 38 30 30 31 03 35"))
        self.assertIsNone(frame, "one sum character short")
        frame, rest = p.take_frame(bytearray.fromhex("41 02"))
        self.assertEqual((frame, bytes(rest)), (b"", b"\x02"))
        cl = plc("computer_link", sum_check=0)
        self.assertIsNone(cl.answer(b"\x0500FFBR0Xzz!!08"), "a frame that does not parse")


class PulseTrainTest(unittest.TestCase):
    def test_read_driven_train_holds_each_level_for_its_reads(self):
        p = plc("modbus_rtu", station=1)
        read_x7 = s.with_crc(bytes.fromhex("010140070001")).hex()
        self.assertEqual(p.control("train X 7 2 2"), "ok")
        seen = [answer(p, read_x7).split()[3] for _ in range(9)]
        self.assertEqual(seen, ["00", "00", "01", "01", "00", "00", "01", "01", "00"])
        self.assertEqual(p.control("train?"), "0")
        self.assertEqual(len(p.control("edges").split()), 2)

    def test_only_reads_advance_a_train(self):
        p = plc("programming_port")
        p.control("train X 0 1 1")
        self.assertEqual(answer(p, "05"), "06")  # the handshake is no read
        self.assertEqual(p.x[0], 0)
        answer(p, "02 30 30 30 38 30 30 31 03 35 43".replace(" ", ""))
        self.assertEqual(p.x[0], 1)

    def test_trains_ordered_while_one_plays_follow_it(self):
        p = plc("modbus_rtu", station=1)
        read_x7 = s.with_crc(bytes.fromhex("010140070001")).hex()
        self.assertEqual(p.control("train X 7 1 2"), "ok")
        self.assertEqual(p.control("train X 7 1 2"), "ok")
        self.assertEqual(p.control("train?"), "4")
        seen = [answer(p, read_x7).split()[3] for _ in range(9)]
        self.assertEqual(seen, ["00", "00", "01", "01", "00", "00", "01", "01", "00"])
        self.assertEqual(len(p.control("edges").split()), 2)

        timed = plc("computer_link")
        now = [100.0]
        timed.clock = lambda: now[0]
        for _ in range(3):
            self.assertEqual(timed.control("pulse X 7 1 200 200"), "ok")
        levels = []
        for step in range(14):  # halfway between the 100 ms marks, so no change is on the edge
            now[0] = 100.05 + step / 10
            timed.tick()
            levels.append(timed.x[7])
        self.assertEqual(levels, [1, 1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 0, 0],
                         "each pulse after the last one's OFF time")
        self.assertEqual(len(timed.control("edges").split()), 3)
        self.assertEqual(timed.control("train?"), "0")

    def test_timed_train_changes_by_the_clock(self):
        p = plc("computer_link")
        self.assertEqual(p.control("pulse X 7 1 30 30"), "ok")
        p.tick()
        self.assertEqual(p.x[7], 1)
        time.sleep(0.04)
        p.tick()
        self.assertEqual(p.x[7], 0)
        self.assertEqual(p.control("pulse X 7 1 30"), "error pulse needs ON and OFF times")


# Waits for socat and the stand-in to start and answer: a bound that ends a hang, generous enough
# for a machine several times slower than a quiet one.
PROCESS_BOUND = 60.0


def wait_until(ready):
    deadline = time.monotonic() + PROCESS_BOUND
    while not ready() and time.monotonic() < deadline:
        time.sleep(0.025)


# No "expected:" in the reason: scripts/install-deps installs socat, so its absence fails the run.
@unittest.skipUnless(shutil.which("socat"), "socat is not installed (bash scripts/install-deps)")
class PseudoTerminalTest(unittest.TestCase):
    def test_exchange_split_and_control(self):
        folder = tempfile.mkdtemp()
        a, b = os.path.join(folder, "A"), os.path.join(folder, "B")
        socat = subprocess.Popen(["socat", "pty,raw,echo=0,link=" + a, "pty,raw,echo=0,link=" + b])
        standin = None
        try:
            wait_until(lambda: os.path.exists(a) and os.path.exists(b))
            control_file = os.path.join(folder, "control")
            standin = subprocess.Popen([sys.executable, s.__file__, "--device", b, "--protocol",
                                        "modbus_rtu", "--station", "1", "--control-port-file",
                                        control_file], stdout=subprocess.DEVNULL)
            wait_until(lambda: os.path.exists(control_file))
            with open(control_file) as handle:
                port = int(handle.read())

            def control(line):
                with socket.create_connection(("127.0.0.1", port), timeout=PROCESS_BOUND) as conn:
                    conn.sendall(line.encode() + b"\n")
                    return conn.makefile().readline().strip()

            self.assertEqual(control("set X 7 1"), "ok")
            self.assertEqual(control("fault split 3 50"), "ok")
            fd = os.open(a, os.O_RDWR | os.O_NOCTTY)
            try:
                os.write(fd, bytes.fromhex("01 01 40 00 00 08 28 0C"))
                got, pieces = b"", 0
                deadline = time.monotonic() + PROCESS_BOUND
                while len(got) < 6 and time.monotonic() < deadline:
                    if select.select([fd], [], [], 0.5)[0]:
                        got += os.read(fd, 64)
                        pieces += 1
                self.assertEqual(got, s.with_crc(bytes([1, 1, 1, 0x80])))
                self.assertGreater(pieces, 1, "the reply came in pieces")
            finally:
                os.close(fd)
            self.assertEqual(control("requests"), "010140000008280c")
        finally:
            if standin:
                standin.terminate()
                self.assertEqual(standin.wait(PROCESS_BOUND), 0)
            socat.terminate()
            socat.wait(PROCESS_BOUND)
            shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    unittest.main()
