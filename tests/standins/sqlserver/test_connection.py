"""Pre-login, TLS and login through the real FreeTDS ODBC driver."""

import os
import sqlite3
import threading
import time
import unittest

import standin_harness as h


class ConnectionTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = h.TempFolder()
        cls.standin = h.StandIn(cls.folder.path, "--trace").start()
        cls.session = h.Session(cls.folder.path, cls.standin)

    @classmethod
    def tearDownClass(cls):
        cls.standin.stop()
        cls.folder.cleanup()

    def tearDown(self):
        self.standin.control("reset")

    def trace(self):
        with open(self.standin.stderr_path, encoding="utf-8") as handle:
            return handle.read()

    def test_login_over_validated_tls_starts_in_the_requested_database(self):
        connected, diags, results = self.session.run([h.exec_line("SELECT DB_NAME() AS db, 1 AS one")])
        self.assertTrue(connected, diags)
        self.assertEqual(results[0].rows(), [["BRYL", "1"]])
        # encryption = require sends ENCRYPT_ON (1); the answer 1 encrypts the whole connection.
        self.assertIn("PRELOGIN encryption: client 1, answer 1", self.trace())

    def test_requested_encryption_protects_at_least_the_login(self):
        requesting = h.Session(self.folder.path, self.standin, encryption="request")
        connected, diags, _ = requesting.run([h.exec_line("SELECT 1")])
        self.assertTrue(connected, diags)
        self.assertIn("PRELOGIN encryption: client 0, answer 0", self.trace())

    def test_refusals_fail_the_connection(self):
        other_ca = os.path.join(h.tls_dir(), "other-ca.pem")
        cases = [
            ("wrong password", None, {"password": "not it"}, "Login failed for user 'station'."),
            ("unknown user", None, {"user": "nobody"}, "Login failed for user 'nobody'."),
            ("login refused by switch", "set refuse-login on", {}, "Login failed for user 'station'."),
            ("unknown database", None, {"database": "NOPE"}, 'Cannot open database "NOPE"'),
            ("encryption refused", "set refuse-encryption on", {}, None),
            ("certificate for another host", "set wrong-host-cert on", {}, None),
        ]
        for name, switch, login, text in cases:
            with self.subTest(name):
                if switch:
                    self.standin.control(switch)
                connected, diags, _ = self.session.run([h.exec_line("SELECT 1")], **login)
                self.standin.control("reset")
                self.assertFalse(connected)
                if text is not None:
                    self.assertIn(text, " | ".join(d[2] for d in diags))
                if text and text.startswith("Login failed"):
                    self.assertIn(18456, [d[1] for d in diags])
        with self.subTest("certificate from an unknown CA"):
            untrusting = h.Session(self.folder.path, self.standin, ca_file=other_ca)
            connected, _, _ = untrusting.run([h.exec_line("SELECT 1")])
            self.assertFalse(connected)
        with self.subTest("the right settings work again afterwards"):
            connected, diags, _ = self.session.run([h.exec_line("SELECT 1")])
            self.assertTrue(connected, diags)

    def test_login_waits_while_another_connection_holds_the_database_file(self):
        # As the last connection to close the database does while it folds the write-ahead log
        # back in: a login in that moment waits instead of being dropped.
        holder = sqlite3.connect(self.standin.db, isolation_level=None, check_same_thread=False)
        holder.execute("PRAGMA locking_mode=EXCLUSIVE")
        holder.execute("BEGIN EXCLUSIVE")
        holder.execute("PRAGMA user_version = 0")

        def release():
            time.sleep(1.0)
            holder.execute("COMMIT")
            holder.close()

        releasing = threading.Thread(target=release)
        releasing.start()
        try:
            connected, diags, results = self.session.run([h.exec_line("SELECT 1")])
        finally:
            releasing.join()
        self.assertTrue(connected, diags)
        self.assertEqual(results[0].rows(), [["1"]])

    def test_silent_server_is_bounded_by_the_login_timeout(self):
        self.standin.control("set hang on")
        started = time.monotonic()
        connected, _, _ = self.session.run([h.exec_line("SELECT 1")], login_timeout=2)
        self.assertFalse(connected)
        self.assertLess(time.monotonic() - started, 30)


if __name__ == "__main__":
    unittest.main()
