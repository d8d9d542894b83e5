"""The tables of schema.sql: read from the T-SQL file and laid out in SQLite."""

import re

from . import tsql
from .datatypes import SqlType


class Column:
    def __init__(self, name, sql_type, nullable, identity, ordinal):
        self.name = name
        self.sql_type = sql_type
        self.nullable = nullable
        self.identity = identity
        self.ordinal = ordinal


class Table:
    def __init__(self, name, schema):
        self.name = name
        self.schema = schema
        self.columns = []
        self.keys = []  # (kind, constraint name, [column names])

    def column(self, name):
        folded = name.casefold()
        for column in self.columns:
            if column.name.casefold() == folded:
                return column
        return None

    def identity(self):
        return next((c for c in self.columns if c.identity), None)

    def full_name(self, database):
        return f"{database}.{self.schema}.{self.name}"


class Catalog:
    def __init__(self, database):
        self.database = database
        self.tables = {}
        self.indexes = []  # (name, table, [columns], unique)

    def table(self, name):
        return self.tables.get(name.casefold())


def _batches(text):
    # GO is a client-side separator, never sent to the server.
    return re.split(r"^\s*GO\s*;?\s*$", text, flags=re.M | re.I)


def _split_top(tokens, separator=","):
    parts, current, depth = [], [], 0
    for token in tokens:
        if token.is_op("("):
            depth += 1
        elif token.is_op(")"):
            depth -= 1
        if depth == 0 and token.is_op(separator):
            parts.append(current)
            current = []
        else:
            current.append(token)
    if current:
        parts.append(current)
    return parts


def _last_name(tokens):
    names = [t.name() for t in tokens if t.name() is not None]
    return names[-1], (names[-2] if len(names) > 1 else "dbo")


def _paren_names(tokens):
    start = next(i for i, t in enumerate(tokens) if t.is_op("("))
    end = max(i for i, t in enumerate(tokens) if t.is_op(")"))
    return [t.name() for t in tokens[start + 1:end] if t.name() is not None
            and not t.is_word("ASC", "DESC")]


def load(path, database="BRYL"):
    with open(path, encoding="utf-8-sig") as handle:
        text = handle.read()
    catalog = Catalog(database)
    for batch in _batches(text):
        for statement in tsql.split_statements(tsql.lex(batch)):
            if len(statement) > 2 and statement[0].is_word("CREATE") and statement[1].is_word("TABLE"):
                _create_table(catalog, statement[2:])
            elif statement[0].is_word("CREATE") and any(t.is_word("INDEX") for t in statement[:4]):
                _create_index(catalog, statement)
    if not catalog.tables:
        raise ValueError(f"{path} creates no table")
    return catalog


def _create_table(catalog, tokens):
    open_at = next(i for i, t in enumerate(tokens) if t.is_op("("))
    name, schema = _last_name(tokens[:open_at])
    table = Table(name, schema)
    close_at = max(i for i, t in enumerate(tokens) if t.is_op(")"))
    for part in _split_top(tokens[open_at + 1:close_at]):
        if part[0].is_word("CONSTRAINT", "PRIMARY", "UNIQUE"):
            constraint = part[1].name() if part[0].is_word("CONSTRAINT") else f"PK_{name}"
            kind = "PRIMARY KEY" if any(t.is_word("PRIMARY") for t in part) else "UNIQUE KEY"
            table.keys.append((kind, constraint, _paren_names(part)))
            continue
        table.columns.append(_column(table, part, len(table.columns) + 1))
    catalog.tables[name.casefold()] = table


def _column(table, part, ordinal):
    name = part[0].name()
    pos = 1
    type_text = part[pos].text
    pos += 1
    if pos < len(part) and part[pos].is_op("("):
        end = next(i for i in range(pos, len(part)) if part[i].is_op(")"))
        type_text += "(" + "".join(t.text for t in part[pos + 1:end]) + ")"
        pos = end + 1
    rest = part[pos:]
    words = [t.value.upper() for t in rest if t.kind == "word"]
    nullable = not any(a == "NOT" and b == "NULL" for a, b in zip(words, words[1:]))
    identity = "IDENTITY" in words
    if "PRIMARY" in words:
        table.keys.append(("PRIMARY KEY", f"PK_{table.name}", [name]))
    if "UNIQUE" in words:
        table.keys.append(("UNIQUE KEY", f"UQ_{table.name}_{name}", [name]))
    return Column(name, SqlType.parse(type_text), nullable and not identity, identity, ordinal)


def _create_index(catalog, statement):
    unique = any(t.is_word("UNIQUE") for t in statement[:3])
    on_at = next(i for i, t in enumerate(statement) if t.is_word("ON"))
    index_name = statement[on_at - 1].name()
    open_at = next(i for i, t in enumerate(statement) if t.is_op("("))
    table_name, _ = _last_name(statement[on_at + 1:open_at])
    columns = _paren_names(statement[open_at:])
    catalog.indexes.append((index_name, table_name, columns, unique))


# ---- SQLite layout --------------------------------------------------------------------------


def quote(name):
    # Backticks, because SQLite reads an unknown "name" as a string literal.
    return "`" + name.replace("`", "``") + "`"


def sqlite_type(sql_type):
    if sql_type.is_int() or sql_type.name == "BIT":
        return "INTEGER"
    if sql_type.name in ("FLOAT", "REAL"):
        return "REAL"
    if sql_type.name in ("VARBINARY", "BINARY"):
        return "BLOB"
    return "TEXT"


def _collation(sql_type):
    if sql_type.is_date():
        return " COLLATE TDS_DT"
    if sql_type.is_text():
        return " COLLATE TDS_CI"
    return ""


def _needs_coercion(column):
    t = column.sql_type
    return not column.identity and (t.is_date() or t.is_int() or t.name in ("BIT", "FLOAT", "REAL", "DECIMAL")
                                    or (t.is_text() and t.length is not None))


def _coercion(column, table_name):
    value = f"NEW.{quote(column.name)}"
    call = f"tds_coerce({value}, '{_type_text(column.sql_type)}', '{_lit(table_name)}', '{_lit(column.name)}')"
    # A NULL, or a text whose UTF-8 bytes already fit the declared characters, comes back from
    # the coercion as it went in: SQLite keeps it without a call into Python.
    kept = f"{value} IS NULL"
    if column.sql_type.is_text():
        kept += f" OR (typeof({value}) = 'text' AND length(CAST({value} AS BLOB)) <= {column.sql_type.length})"
    return f"CASE WHEN {kept} THEN {value} ELSE {call} END"


def sqlite_ddl(catalog):
    """CREATE statements for a new SQLite file."""
    out = []
    for table in catalog.tables.values():
        t = quote(table.name)
        defs = []
        rowid_key = None
        for kind, _, cols in table.keys:
            column = table.column(cols[0])
            if kind == "PRIMARY KEY" and len(cols) == 1 and column.sql_type.is_int():
                rowid_key = column.name.casefold()
        for column in table.columns:
            d = f"{quote(column.name)} {sqlite_type(column.sql_type)}"
            if column.name.casefold() == rowid_key:
                d += " PRIMARY KEY" + (" AUTOINCREMENT" if column.identity else "")
            if not column.nullable:
                d += " NOT NULL"
            defs.append(d + _collation(column.sql_type))
        for kind, _, cols in table.keys:
            if not (len(cols) == 1 and cols[0].casefold() == rowid_key):
                defs.append(f"{'PRIMARY KEY' if kind == 'PRIMARY KEY' else 'UNIQUE'} ({', '.join(map(quote, cols))})")
        out.append(f"CREATE TABLE {t} ({', '.join(defs)})")
        out.extend(_key_triggers(catalog, table))
        coerced = [c for c in table.columns if _needs_coercion(c)]
        if coerced:
            sets = ", ".join(f"{quote(c.name)} = {_coercion(c, table.full_name(catalog.database))}"
                             for c in coerced)
            body = f"BEGIN UPDATE {t} SET {sets} WHERE rowid = NEW.rowid; END"
            # The insert only touches one coerced column, which hands the row to the update
            # trigger: coercing here as well would run every column's coercion twice.
            first = quote(coerced[0].name)
            touch = f"BEGIN UPDATE {t} SET {first} = {first} WHERE rowid = NEW.rowid; END"
            out.append(f"CREATE TRIGGER {quote('tds_coerce_insert_' + table.name)} AFTER INSERT ON {t} {touch}")
            columns = ", ".join(quote(c.name) for c in coerced)
            out.append(f"CREATE TRIGGER {quote('tds_coerce_update_' + table.name)} AFTER UPDATE OF {columns} ON {t} {body}")
    for name, table_name, cols, unique in catalog.indexes:
        out.append(f"CREATE {'UNIQUE ' if unique else ''}INDEX {quote(name)} ON {quote(table_name)} "
                   f"({', '.join(map(quote, cols))})")
    return out


def _key_triggers(catalog, table):
    # SQL Server names the constraint and the duplicate value; SQLite's own message has neither.
    out = []
    t = quote(table.name)
    for kind, constraint, cols in table.keys:
        match = " AND ".join(f"{quote(c)} = NEW.{quote(c)}" for c in cols)
        values = ", ".join(f"NEW.{quote(c)}" for c in cols)
        raise_call = (f"SELECT tds_duplicate_key('{kind}', '{_lit(constraint)}', "
                      f"'{_lit(table.schema + '.' + table.name)}', {values})")
        out.append(f"CREATE TRIGGER {quote('tds_key_insert_' + constraint)} BEFORE INSERT ON {t} "
                   f"WHEN EXISTS (SELECT 1 FROM {t} WHERE {match}) BEGIN {raise_call}; END")
        out.append(f"CREATE TRIGGER {quote('tds_key_update_' + constraint)} BEFORE UPDATE OF "
                   f"{', '.join(map(quote, cols))} ON {t} "
                   f"WHEN EXISTS (SELECT 1 FROM {t} WHERE {match} AND rowid <> OLD.rowid) BEGIN {raise_call}; END")
    return out


def _type_text(sql_type):
    if sql_type.is_text():
        return f"{sql_type.name}({'MAX' if sql_type.length is None else sql_type.length})"
    if sql_type.name == "DECIMAL":
        return f"DECIMAL({sql_type.precision},{sql_type.scale})"
    return sql_type.name


def _lit(text):
    return text.replace("'", "''")


def information_schema_rows(catalog):
    rows = []
    for table in catalog.tables.values():
        for c in table.columns:
            t = c.sql_type
            max_len = (-1 if t.length is None else t.length) if t.is_text() else None
            rows.append((catalog.database, table.schema, table.name, c.name, c.ordinal,
                         "YES" if c.nullable else "NO", t.name.lower(), max_len))
    return rows


INFORMATION_SCHEMA_COLUMNS = [
    ("TABLE_CATALOG", SqlType("NVARCHAR", 128)), ("TABLE_SCHEMA", SqlType("NVARCHAR", 128)),
    ("TABLE_NAME", SqlType("NVARCHAR", 128)), ("COLUMN_NAME", SqlType("NVARCHAR", 128)),
    ("ORDINAL_POSITION", SqlType("INT")), ("IS_NULLABLE", SqlType("VARCHAR", 3)),
    ("DATA_TYPE", SqlType("NVARCHAR", 128)), ("CHARACTER_MAXIMUM_LENGTH", SqlType("INT")),
]
INFORMATION_SCHEMA_TABLES = [
    ("TABLE_CATALOG", SqlType("NVARCHAR", 128)), ("TABLE_SCHEMA", SqlType("NVARCHAR", 128)),
    ("TABLE_NAME", SqlType("NVARCHAR", 128)), ("TABLE_TYPE", SqlType("VARCHAR", 10)),
]


def system_view_tables(catalog):
    """The INFORMATION_SCHEMA views as Table objects, for the translator's type look-ups."""
    views = {}
    for view, columns in (("COLUMNS", INFORMATION_SCHEMA_COLUMNS), ("TABLES", INFORMATION_SCHEMA_TABLES)):
        table = Table(view, "INFORMATION_SCHEMA")
        table.columns = [Column(n, t, True, False, i + 1) for i, (n, t) in enumerate(columns)]
        views[view] = table
    return views

