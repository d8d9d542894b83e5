"""Stopping, restarting, seeding and the run-time fault switches."""

import os
import threading
import time
import unittest

import standin_harness as h
from standin_harness import exec_line

MASTER = "[BRYL].[dbo].[tb_master_data]"
COUNT_SEEDED = f"SELECT COUNT(*) FROM {MASTER} WHERE [master_id] = 3"


class LifecycleTest(unittest.TestCase):
    def setUp(self):
        self.folder = h.TempFolder()
        self.seed = os.path.join(self.folder.path, "seed.sql")
        with open(self.seed, "w", encoding="utf-8") as handle:
            handle.write("INSERT INTO [BRYL].[dbo].[tb_master_data] ([master_id], [column_name], [cell_value], "
                         "[row_id]) VALUES (3, N'Part Name', N'ชิ้นงาน A', 1);\n"
                         "INSERT INTO [BRYL].[dbo].[tb_master_data] ([master_id], [column_name], [cell_value], "
                         "[row_id]) VALUES (3, N'Matrix Name', N'A-23', 1);\n")
        self.standin = h.StandIn(self.folder.path, "--seed", self.seed).start()

    def tearDown(self):
        self.standin.stop()
        self.folder.cleanup()

    def session(self):
        return h.Session(self.folder.path, self.standin)

    def test_data_survive_restart_on_the_same_port(self):
        insert = exec_line(f"INSERT INTO {MASTER} ([master_id], [cell_value]) VALUES (99, ?)", "kept")
        connected, diags, results = self.session().run([insert, exec_line(COUNT_SEEDED)])
        self.assertTrue(connected and results[0].ok, diags)
        self.assertEqual(results[1].rows(), [["2"]], "seed loaded into the new database")
        port = self.standin.port

        self.standin.control("restart 200")
        _, _, results = self.session().run([exec_line(f"SELECT [cell_value] FROM {MASTER} WHERE [master_id] = 99")])
        self.assertEqual(results[0].rows(), [["kept"]])

        self.assertEqual(self.standin.stop(), 0, "SIGTERM ends the process cleanly")
        self.standin = h.StandIn(self.folder.path, "--seed", self.seed, port=port).start()
        self.assertEqual(self.standin.port, port)
        _, _, results = self.session().run([
            exec_line(f"SELECT [cell_value] FROM {MASTER} WHERE [master_id] = 99"), exec_line(COUNT_SEEDED)])
        self.assertEqual(results[0].rows(), [["kept"]])
        self.assertEqual(results[1].rows(), [["2"]], "the seed runs only for a new database")

    def test_stopped_server_refuses_until_started(self):
        self.standin.control("stop")
        connected, _, _ = self.session().run([exec_line("SELECT 1")], login_timeout=3)
        self.assertFalse(connected)
        self.standin.control("start")
        connected, diags, _ = self.session().run([exec_line("SELECT 1")])
        self.assertTrue(connected, diags)

    def test_stop_between_requests_lets_the_answer_being_built_through(self):
        # The stop comes while the first insert is being answered: that answer is sent, and the
        # next request is never run. A plain stop would commit the first insert unanswered.
        self.standin.control("set slow-ms 3000")
        table = "[BRYL].[dbo].[tb_barcode]"
        outcome = []

        def client():
            outcome.extend(self.session().run([
                exec_line(f"INSERT INTO {table} ([Batch no.]) VALUES ('SB1')"),
                exec_line(f"INSERT INTO {table} ([Batch no.]) VALUES ('SB2')")]))

        thread = threading.Thread(target=client)
        thread.start()
        deadline = time.monotonic() + h.START_BOUND
        while "slowed=1" not in self.standin.control("status") and time.monotonic() < deadline:
            time.sleep(0.025)
        self.standin.control("stop-between")
        thread.join(180)
        connected, diags, results = outcome
        self.assertTrue(connected, diags)
        self.assertTrue(results[0].ok, "the answer being built was sent")
        self.assertFalse(results[1].ok)
        self.standin.control("set slow-ms 0")
        self.standin.control("start")
        _, _, results = self.session().run([
            exec_line(f"SELECT [Batch no.] FROM {table} WHERE [Batch no.] LIKE 'SB%'")])
        self.assertEqual(results[0].rows(), [["SB1"]])

    def test_dropped_statement_breaks_only_that_connection(self):
        self.standin.control("set drop-statements 1")
        connected, _, results = self.session().run([exec_line("SELECT 1"), exec_line("SELECT 2")])
        self.assertTrue(connected)
        self.assertFalse(results[0].ok)
        self.assertIn(20017, results[0].native_errors(), "FreeTDS: unexpected EOF from the server")
        self.assertFalse(results[1].ok)
        self.assertIn("08S01", [d[0] for d in results[1].diags])
        _, _, results = self.session().run([exec_line("SELECT 3")])
        self.assertEqual(results[0].rows(), [["3"]])

    def test_refused_insert_fails_only_the_next_inserts(self):
        self.standin.control("set refuse-inserts 1")
        table = "[BRYL].[dbo].[tb_barcode]"
        connected, diags, results = self.session().run([
            exec_line(f"SELECT COUNT(*) FROM {table}"),
            exec_line(f"INSERT INTO {table} ([Batch no.]) VALUES ('R1')"),
            exec_line(f"INSERT INTO {table} ([Batch no.]) VALUES ('R2')"),
            exec_line(f"SELECT [Batch no.] FROM {table} WHERE [Batch no.] LIKE 'R%'")])
        self.assertTrue(connected, diags)
        self.assertTrue(results[0].ok)
        self.assertFalse(results[1].ok)
        self.assertIn(229, results[1].native_errors())
        self.assertTrue(results[2].ok)
        self.assertEqual(results[3].rows(), [["R2"]])

    def test_slow_answer_is_cancelled_by_the_query_timeout(self):
        self.standin.control("set slow-ms 4000")
        connected, diags, results = self.session().run(
            ["timeout 1", exec_line("SELECT 1"), "timeout 0", exec_line(f"SELECT COUNT(*) FROM {MASTER}")])
        self.assertTrue(connected, diags)
        self.assertFalse(results[1].ok)
        self.assertIn("HYT00", [d[0] for d in results[1].diags])
        self.standin.control("set slow-ms 0")
        self.assertTrue(results[3].ok, "the attention was answered, so the connection goes on")


if __name__ == "__main__":
    unittest.main()
