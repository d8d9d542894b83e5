"""Statements, parameters, errors and transactions through the real FreeTDS ODBC driver."""

import unittest

import standin_harness as h
from standin_harness import exec_line, execute_line, prepare_line

MASTER = "[BRYL].[dbo].[tb_master_data]"
OPERATION = "[BRYL].[dbo].[tb_operation_data]"
BARCODE = "[BRYL].[dbo].[tb_barcode]"

SQL_TYPE_TIMESTAMP = 93
SQL_TYPE_DATE = 91
SQL_INTEGER = 4
SQL_TINYINT = -6
SQL_BIT = -7
SQL_DOUBLE = 8
SQL_NUMERIC = 2


def escape_like(text):
    return text.replace("[", "[[]").replace("%", "[%]").replace("_", "[_]")


class StatementTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = h.TempFolder()
        cls.standin = h.StandIn(cls.folder.path).start()
        cls.session = h.Session(cls.folder.path, cls.standin)

    @classmethod
    def tearDownClass(cls):
        cls.standin.stop()
        cls.folder.cleanup()

    def run_ok(self, lines):
        connected, diags, results = self.session.run(lines)
        self.assertTrue(connected, diags)
        for line, result in zip(lines, results):
            self.assertTrue(result.ok, f"{line[:80]}: {result.messages()}")
        return results

    def test_hostile_values_stay_values(self):
        values = [
            "O'Brien''s",
            "x]; DROP TABLE [BRYL].[dbo].[tb_master_data]; --",
            "[%_] 100% _done_",
            "ทดสอบ ภาษาไทย",
            "emoji 😀 beyond the BMP",
            "line\nbreak\ttab",
            "",
            None,
            "ก" * 400_000 + "x" * 200_000,
        ]
        lines = [exec_line(f"DELETE FROM {MASTER} WHERE [master_id] = 901")]
        for row, value in enumerate(values):
            lines.append(exec_line(f"INSERT INTO {MASTER} ([master_id], [column_name], [cell_value], [row_id]) "
                                   "VALUES (901, ?, ?, ?)", f"Col {row}", value, row))
        lines.append(exec_line(f"SELECT [row_id], [cell_value] FROM {MASTER} WITH(NOLOCK) "
                               "WHERE [master_id] = 901 ORDER BY [row_id]"))
        lines.append(exec_line(f"SELECT [row_id] FROM {MASTER} WHERE [master_id] = 901 AND "
                               "CAST([cell_value] AS NVARCHAR(4000)) LIKE ?", "%" + escape_like("[%_]") + "%"))
        lines.append(exec_line(f"SELECT [row_id] FROM {MASTER} WHERE [master_id] = 901 AND [column_name] = ?",
                               "COL 3   "))
        results = self.run_ok(lines)
        stored = results[len(values) + 1].rows()
        self.assertEqual([r[0] for r in stored], [str(i) for i in range(len(values))])
        for (row, value), (_, got) in zip(enumerate(values), stored):
            with self.subTest(row=row):
                self.assertEqual(got, value)
        self.assertEqual(results[-2].rows(), [["2"]], "bracket escapes keep % and _ literal")
        self.assertEqual(results[-1].rows(), [["3"]], "text compares case-blind, trailing blanks ignored")

    def test_texts_meet_their_declared_length_on_insert_and_update(self):
        # Thai letters take three UTF-8 bytes each: 200 of them fit 255 characters, not 255 bytes.
        fits = ["ก" * 200, "x" * 255, "y" * 254 + "ก"]
        lines = [exec_line(f"DELETE FROM {OPERATION} WHERE [Shift] = 'len-check'")]
        for value in fits + ["z" + " " * 300]:
            lines.append(exec_line(f"INSERT INTO {OPERATION} ([Shift], [Batch Number]) VALUES ('len-check', ?)",
                                   value))
        lines.append(exec_line(f"SELECT [Batch Number] FROM {OPERATION} WHERE [Shift] = 'len-check' ORDER BY [ID]"))
        stored = self.run_ok(lines)[-1].rows()
        self.assertEqual([r[0] for r in stored], fits + ["z" + " " * 254], "trailing blanks past the length are cut")
        connected, diags, results = self.session.run([
            exec_line(f"UPDATE {OPERATION} SET [Batch Number] = ? WHERE [Shift] = 'len-check'", "ก" * 256)])
        self.assertTrue(connected, diags)
        self.assertFalse(results[0].ok)
        self.assertIn(2628, results[0].native_errors())

    def test_prepared_statement_runs_again_with_new_values(self):
        sql = f"SELECT [cell_value] FROM {MASTER} WHERE [master_id] = ? AND [column_name] = ?"
        results = self.run_ok([
            exec_line(f"DELETE FROM {MASTER} WHERE [master_id] = 902"),
            exec_line(f"INSERT INTO {MASTER} ([master_id], [column_name], [cell_value], [row_id]) VALUES "
                      "(902, 'a1', 'first', 1), (902, 'b2', 'second', 1), (902, 'longer', 'third', 1)"),
            prepare_line(sql),
            execute_line(902, "a1"),
            "rerun",
            execute_line(902, "b2"),
            execute_line(902, "longer"),
            execute_line(902, "none"),
        ])
        self.assertEqual([r.rows() for r in results[3:]], [[["first"]], [["first"]], [["second"]], [["third"]], []])

    def test_prepared_statement_follows_the_settings_it_runs_under(self):
        # The stand-in keeps a prepared text's translation; a setting changed before the text is
        # prepared again must still count, as on the server.
        insert = f"INSERT INTO {BARCODE} ([Id], [Result]) VALUES (?, 'p')"
        connected, diags, results = self.session.run([
            exec_line(f"DELETE FROM {BARCODE} WHERE [Id] IN (7101, 7102)"),
            exec_line(f"SET IDENTITY_INSERT {BARCODE} ON"),
            prepare_line(insert),
            execute_line(7102),
            exec_line(f"SET IDENTITY_INSERT {BARCODE} OFF"),
            prepare_line(insert),
            execute_line(7101),
            exec_line(f"SELECT [Id] FROM {BARCODE} WHERE [Id] IN (7101, 7102)"),
        ])
        self.assertTrue(connected, diags)
        self.assertTrue(results[3].ok, results[3].messages())
        self.assertFalse(results[6].ok)
        self.assertIn(544, results[6].native_errors())
        self.assertEqual(results[7].rows(), [["7102"]])

    def test_errors_carry_sql_server_numbers(self):
        cases = [
            ("missing table", [exec_line("SELECT * FROM [BRYL].[dbo].[tb_missing] WITH(NOLOCK)")], 208,
             "Invalid object name 'BRYL.dbo.tb_missing'."),
            ("missing column", [exec_line(f"SELECT [nope] FROM {BARCODE}")], 207, "Invalid column name 'nope'."),
            ("identity value without IDENTITY_INSERT",
             [exec_line(f"INSERT INTO {BARCODE} ([Id], [Result]) VALUES (?, 'x')", 5)], 544, "IDENTITY_INSERT"),
            ("NULL into a NOT NULL column",
             [exec_line(f"SET IDENTITY_INSERT {BARCODE} ON"),
              exec_line(f"INSERT INTO {BARCODE} ([Id], [Result]) VALUES (?, 'x')", None)], 515,
             "Cannot insert the value NULL into column 'Id', table 'BRYL.dbo.tb_barcode'"),
            ("duplicate key",
             [exec_line(f"SET IDENTITY_INSERT {BARCODE} ON"),
              exec_line(f"INSERT INTO {BARCODE} ([Id], [Result]) VALUES (?, 'x')", 7007),
              exec_line(f"INSERT INTO {BARCODE} ([Id], [Result]) VALUES (?, 'y')", 7007)], 2627,
             "Violation of PRIMARY KEY constraint 'PK_tb_barcode'. Cannot insert duplicate key in object "
             "'dbo.tb_barcode'. The duplicate key value is (7007)."),
            ("text longer than its column", [exec_line(f"INSERT INTO {BARCODE} ([Result]) VALUES (?)", "r" * 300)],
             2628, "column 'Result'"),
            ("not a date", [exec_line(f"INSERT INTO {OPERATION} ([Prepare 2D Date]) VALUES (?)", "31.02.x")], 241,
             "Conversion failed"),
            ("statement without value groups", [exec_line(f"INSERT INTO {BARCODE} ([Result]) VALUES ")], 102,
             "Incorrect syntax near"),
            ("commit without a transaction", [exec_line("COMMIT TRANSACTION")], 3902, "no corresponding BEGIN"),
            ("a column listed twice",
             [exec_line(f"INSERT INTO {OPERATION} ([Prepare 2D By], [prepare 2d by]) VALUES (?, ?)", "a", "b")],
             264, "The column name 'prepare 2d by' is specified more than once"),
        ]
        for name, lines, number, text in cases:
            with self.subTest(name):
                connected, diags, results = self.session.run(lines)
                self.assertTrue(connected, diags)
                for earlier in results[:-1]:
                    self.assertTrue(earlier.ok, earlier.messages())
                self.assertFalse(results[-1].ok)
                self.assertIn(number, results[-1].native_errors())
                self.assertIn(text, results[-1].messages())

    def test_parameter_limit_of_one_request(self):
        def insert(rows):
            groups = ", ".join(["(?, ?, ?, ?, ?)"] * rows)
            sql = f"INSERT INTO {BARCODE} ([Batch no.], [2D Barcode], [Matrix ID], [Scan Time], [Result]) VALUES {groups}"
            params = []
            for r in range(rows):
                params += [f"LIMIT-{rows}", f"code {r}", r, "2024-05-01 10:00:00", "OK"]
            return exec_line(sql, *params)

        connected, diags, results = self.session.run([
            insert(400), insert(420),
            exec_line(f"SELECT COUNT(*) FROM {BARCODE} WHERE [Batch no.] IN (?, ?)", "LIMIT-400", "LIMIT-420")])
        self.assertTrue(connected, diags)
        self.assertEqual(len(results), 3, diags)
        self.assertTrue(results[0].ok, results[0].messages())
        self.assertFalse(results[1].ok)
        self.assertIn(8003, results[1].native_errors())
        self.assertEqual(results[2].rows(), [["400"]])

    def test_transactions_roll_back_and_commit(self):
        insert = f"INSERT INTO {MASTER} ([master_id], [column_name], [cell_value], [row_id]) VALUES (903, ?, 'v', 1)"
        count = f"SELECT [column_name] FROM {MASTER} WHERE [master_id] = 903 ORDER BY [column_name]"
        results = self.run_ok([
            exec_line(f"DELETE FROM {MASTER} WHERE [master_id] = 903"),
            "autocommit off",
            exec_line(insert, "rolled back"),
            "rollback",
            exec_line(insert, "committed"),
            "commit",
            "autocommit on",
            exec_line(f"BEGIN TRANSACTION; {insert.replace('?', chr(39) + 'batch' + chr(39))}; ROLLBACK TRANSACTION"),
            exec_line(count),
        ])
        self.assertEqual(results[-1].rows(), [["committed"]])

    def test_station_statement_forms(self):
        op = OPERATION
        columns = "[Part Number], [Batch Number], [End Serial no.], [Prepare 2D Date], [Oven Time Out Record]"
        results = self.run_ok([
            exec_line(f"DELETE FROM {op} WHERE [Part Number] = 'P-FORMS'"),
            exec_line(f"INSERT INTO {op} ({columns}) OUTPUT INSERTED.[ID] VALUES (?, ?, ?, ?, ?)",
                      "P-FORMS", "B-1", " 00A7 ", "2024-05-01 08:00:00", ""),
            exec_line(f"INSERT INTO {op} ({columns}) VALUES (?, ?, ?, GETDATE(), ?)", "P-FORMS", "B-2", "", ""),
            exec_line(f"UPDATE {op} SET [Oven Time out record] = GETDATE(), [Oven Time Out Record By] = ? "
                      "WHERE [ID] = ?", "op", "0"),
            exec_line(f"SELECT [ID] FROM {op} WITH(NOLOCK) WHERE [Batch Number] = ? AND "
                      "[Prepare 2D Date] > DATEADD(day, -2, GETDATE())", "b-2"),
            exec_line(f"SELECT TOP 1 ISNULL(NULLIF(LTRIM(RTRIM([End Serial no.])), ''), '0000') AS [Last Serial no.] "
                      f"FROM {op} WITH(NOLOCK) WHERE [Part Number] = ? ORDER BY CASE WHEN [Prepare 2D Date] IS NULL "
                      "OR [Prepare 2D Date] = '1900-01-01 00:00:00' THEN 0 ELSE 1 END DESC, "
                      "[Prepare 2D Date] ASC, [ID] DESC", "P-FORMS"),
            exec_line(f"SELECT CASE WHEN [Prepare 2D Date] = '1900-01-01 00:00:00' THEN '' ELSE "
                      "CONVERT(VARCHAR, [Prepare 2D Date], 120) END AS [Prepare 2D Date], [Oven Time Out Record], "
                      f"CONVERT(VARCHAR, [ID]) AS [ID] FROM {op} WITH(NOLOCK) WHERE [Batch Number] = ?", "B-1"),
            exec_line("SELECT COLUMN_NAME FROM [BRYL].INFORMATION_SCHEMA.COLUMNS WHERE TABLE_SCHEMA = N'dbo' "
                      "AND TABLE_NAME = ? ORDER BY ORDINAL_POSITION", "tb_operation_data"),
            exec_line(f"SELECT TOP 500 * FROM {op} WITH(NOLOCK) WHERE CAST([Batch Number] AS NVARCHAR(4000)) "
                      "LIKE ? OR CAST([End Serial no.] AS NVARCHAR(4000)) LIKE ? ORDER BY [ID] DESC", "%b-%", "%b-%"),
            exec_line("SELECT CAST(5 AS TINYINT) AS t, 1.50 AS d, CAST('1900-01-01' AS DATE) AS dt, "
                      "CAST(1 AS BIT) AS b, 2.0E0 AS f, 1 AS x, 2 AS x; SELECT 'second'"),
        ])
        inserted_id = results[1].rows()[0][0]
        self.assertRegex(inserted_id, r"^\d+$")
        self.assertEqual(results[3].results[0][2], 0, "text id '0' matches no row")
        self.assertEqual(len(results[4].rows()), 1, "the batch stamped by GETDATE() is newer than two days")
        self.assertEqual(results[5].rows(), [["00A7"]])
        (prepared, oven, text_id), = results[6].rows()
        self.assertEqual((prepared, text_id), ("2024-05-01 08:00:00", inserted_id))
        self.assertEqual(oven, "1900-01-01 00:00:00.000", "an empty text stored in a DATETIME")
        self.assertEqual(results[6].results[0][0][1][1], SQL_TYPE_TIMESTAMP)
        names = [r[0] for r in results[7].rows()]
        self.assertEqual((len(names), names[0], names[5], names[-1]),
                         (50, "ID", "Batch Number", "ExposureTime(Minute)_MBB"))
        browsed = results[8].results[0]
        self.assertEqual([c[0] for c in browsed[0]][:3], ["ID", "Part Name", "Part Number"])
        self.assertEqual([r[5] for r in browsed[1]], ["B-2", "B-1"])
        _, _, later = self.session.run([
            exec_line(f"UPDATE {op} SET [Oven Time out record] = GETDATE(), [Oven Time Out Record By] = ? "
                      "WHERE [ID] = ?", "op", inserted_id),
            exec_line(f"SELECT [Batch Number], [Oven Time Out Record] FROM {op} WITH(NOLOCK) WHERE [ID] IN (?, ?)",
                      inserted_id, "999999"),
        ])
        self.assertEqual(later[0].results[0][2], 1, "the text id converts for the comparison")
        (batch, oven), = later[1].rows()
        self.assertEqual(batch, "B-1")
        self.assertNotEqual(oven, "1900-01-01 00:00:00.000", "stamped by the database's clock")
        typed = results[9].results
        self.assertEqual([c[1] for c in typed[0][0]],
                         [SQL_TINYINT, SQL_NUMERIC, SQL_TYPE_DATE, SQL_BIT, SQL_DOUBLE, SQL_INTEGER, SQL_INTEGER])
        self.assertEqual(typed[0][1], [["5", "1.50", "1900-01-01", "1", "2", "1", "2"]])
        self.assertEqual(typed[1][1], [["second"]])

    def test_text_compared_with_an_integer_column_converts(self):
        update = f"UPDATE {OPERATION} SET [Oven Time Out Record By] = ? WHERE [ID] = ?"
        results = self.run_ok([
            exec_line(f"DELETE FROM {OPERATION} WHERE [Batch Number] = 'INTCMP'"),
            exec_line(f"INSERT INTO {OPERATION} ([Batch Number]) OUTPUT INSERTED.[ID] VALUES ('INTCMP')"),
        ])
        row_id = results[1].rows()[0][0]
        _, _, later = self.session.run([
            exec_line(update, "refused", "12abc"),
            exec_line(update, "kept", f" {row_id} "),
            exec_line(f"SELECT [Oven Time Out Record By] FROM {OPERATION} WHERE {OPERATION}.[ID] = ?", row_id),
        ])
        self.assertFalse(later[0].ok)
        self.assertIn(245, later[0].native_errors())
        self.assertIn("Conversion failed when converting the nvarchar value '12abc' to data type int.",
                      later[0].messages())
        self.assertEqual(later[1].results[0][2], 1, "blanks around the digits convert")
        self.assertEqual(later[2].rows(), [["kept"]])

    def test_work_week_statements(self):
        add = (f"INSERT INTO {MASTER} ([master_id], [column_name], [cell_value], [row_id]) SELECT 7, ?, ?, "
               f"CASE WHEN MAX([row_id]) IS NOT NULL THEN MAX([row_id]) + 1 ELSE 1 END FROM {MASTER} "
               "WHERE [master_id] = 7 AND [column_name] = ?")
        results = self.run_ok([
            exec_line(f"DELETE FROM {MASTER} WHERE [master_id] = 7"),
            exec_line(add, "FY", "FY25", "FY"), exec_line(add, "First Date", "2024-04-01", "First Date"),
            exec_line(add, "FY", "FY26", "FY"),
            exec_line("SELECT MAX(CASE WHEN [column_name] = 'First Date' THEN [cell_value] END) AS FIRST_DATE, "
                      "MAX(CASE WHEN [column_name] = 'FY' THEN [cell_value] END) AS FY "
                      f"FROM {MASTER} WHERE [master_id] = 7 GROUP BY [master_id], [row_id] ORDER BY [row_id]"),
        ])
        self.assertEqual(results[-1].rows(), [["2024-04-01", "FY25"], [None, "FY26"]])


if __name__ == "__main__":
    unittest.main()
