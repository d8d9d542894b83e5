"""SQL Server stand-in: a TDS 7.4 server over SQLite for tests and the demo."""
