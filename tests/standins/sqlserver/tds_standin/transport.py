"""TDS packets over a socket, with TLS wrapped in PRELOGIN packets while it is negotiated."""

import select
import socket
import ssl
import struct

PRELOGIN = 0x12
SQL_BATCH = 0x01
RPC = 0x03
REPLY = 0x04
ATTENTION = 0x06
LOGIN7 = 0x10
TRANSACTION_MANAGER = 0x0E

HEADER = struct.Struct(">BBHHBB")
STATUS_EOM = 0x01
MAX_MESSAGE = 64 * 1024 * 1024


class ConnectionClosed(Exception):
    pass


class Transport:
    def __init__(self, sock):
        self.sock_ = sock
        self.tls_ = None
        self.incoming_ = None
        self.outgoing_ = None
        self.buffer_ = bytearray()
        self.packet_id_ = 1
        self.packet_size = 4096
        self.spid = 51

    # ---- raw bytes --------------------------------------------------------------------

    def _recv_raw(self, timeout=None):
        # The socket blocks between calls; only a bounded wait changes that, and then puts it back.
        if timeout is not None:
            self.sock_.settimeout(timeout)
        try:
            chunk = self.sock_.recv(65536)
        except (socket.timeout, BlockingIOError):
            return None
        except OSError as exc:
            raise ConnectionClosed(str(exc)) from None
        finally:
            if timeout is not None:
                try:
                    self.sock_.settimeout(None)
                except OSError:
                    pass
        if not chunk:
            raise ConnectionClosed("peer closed")
        return chunk

    def _fill(self, timeout=None):
        """Add plain bytes to the buffer; False on time-out."""
        if self.tls_ is not None and self._drain_tls():
            return True
        while True:
            chunk = self._recv_raw(timeout)
            if chunk is None:
                return False
            if self.tls_ is None:
                self.buffer_ += chunk
                return True
            self.incoming_.write(chunk)
            if self._drain_tls():
                return True

    def _drain_tls(self):
        # Nothing buffered on either side of the TLS object: a read could only say so.
        if not self.incoming_.pending and not self.tls_.pending():
            return False
        got = False
        while True:
            try:
                data = self.tls_.read(65536)
            except ssl.SSLWantReadError:
                break
            except ssl.SSLZeroReturnError:
                raise ConnectionClosed("TLS closed") from None
            except ssl.SSLError as exc:
                raise ConnectionClosed(f"TLS error: {exc}") from None
            if not data:
                break
            self.buffer_ += data
            got = True
        self._flush_tls()
        return got

    def _flush_tls(self):
        pending = self.outgoing_.read() if self.outgoing_ is not None else b""
        if pending:
            self._send_raw(pending)

    def _send_raw(self, data):
        try:
            self.sock_.sendall(data)
        except OSError as exc:
            raise ConnectionClosed(str(exc)) from None

    def _send(self, data):
        if self.tls_ is None:
            self._send_raw(data)
            return
        view = memoryview(data)
        while view:
            written = self.tls_.write(view[:16384])
            view = view[written:]
            self._flush_tls()

    def _take(self, n, timeout=None):
        while len(self.buffer_) < n:
            if not self._fill(timeout):
                return None
        chunk = bytes(self.buffer_[:n])
        del self.buffer_[:n]
        return chunk

    # ---- packets ----------------------------------------------------------------------

    def read_packet(self, timeout=None):
        header = self._take(8, timeout)
        if header is None:
            return None
        kind, status, length, _, _, _ = HEADER.unpack(header)
        if length < 8:
            raise ConnectionClosed("bad packet length")
        body = self._take(length - 8)
        return kind, status, body

    def read_message(self):
        """(type, payload) of the next whole message; attention packets stand alone."""
        kind, status, body = self.read_packet()
        parts = [body]
        total = len(body)
        while not status & STATUS_EOM:
            next_kind, status, body = self.read_packet()
            if next_kind == ATTENTION:
                return ATTENTION, b""
            total += len(body)
            if total > MAX_MESSAGE:
                raise ConnectionClosed("message too large")
            parts.append(body)
        return kind, b"".join(parts)

    def attention_waiting(self, timeout=0.0):
        """True when the client has sent an attention; other bytes stay buffered."""
        if len(self.buffer_) < 8:
            if self.tls_ is not None:
                self._drain_tls()
            if len(self.buffer_) < 8 and timeout is not None:
                try:
                    readable, _, _ = select.select([self.sock_], [], [], timeout)
                except (OSError, ValueError):
                    raise ConnectionClosed("socket gone") from None
                if readable:
                    self._fill(0)
        if len(self.buffer_) >= 8 and self.buffer_[0] == ATTENTION:
            self._take(8)
            return True
        return False

    def send_message(self, kind, payload):
        size = max(512, self.packet_size) - 8
        chunks = [payload[i:i + size] for i in range(0, len(payload), size)] or [b""]
        out = bytearray()
        for index, chunk in enumerate(chunks):
            status = STATUS_EOM if index == len(chunks) - 1 else 0
            out += HEADER.pack(kind, status, len(chunk) + 8, self.spid, self.packet_id_, 0)
            out += chunk
            self.packet_id_ = (self.packet_id_ + 1) % 256
        self._send(bytes(out))

    # ---- TLS --------------------------------------------------------------------------

    def start_tls(self, context):
        """Handshake with each TLS flight carried in PRELOGIN packets, as SQL Server does."""
        self.incoming_ = ssl.MemoryBIO()
        self.outgoing_ = ssl.MemoryBIO()
        tls = context.wrap_bio(self.incoming_, self.outgoing_, server_side=True)
        while True:
            try:
                tls.do_handshake()
                break
            except ssl.SSLWantReadError:
                self._send_handshake_flight()
                packet = self.read_packet()
                self.incoming_.write(packet[2])
            except ssl.SSLError as exc:
                self._send_handshake_flight()
                raise ConnectionClosed(f"TLS handshake failed: {exc}") from None
        self._send_handshake_flight()
        self.tls_ = tls
        # Bytes read past the last handshake packet are already TLS records.
        leftover = bytes(self.buffer_)
        self.buffer_.clear()
        self.incoming_.write(leftover)

    def _send_handshake_flight(self):
        data = self.outgoing_.read()
        if data:
            saved, self.tls_ = self.tls_, None
            self.send_message(PRELOGIN, data)
            self.tls_ = saved

    def stop_tls(self):
        """Login-only encryption: plain TDS again after LOGIN7."""
        self.tls_ = None
        self.incoming_ = None
        self.outgoing_ = None

    def close(self):
        try:
            self.sock_.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        try:
            self.sock_.close()
        except OSError:
            pass
