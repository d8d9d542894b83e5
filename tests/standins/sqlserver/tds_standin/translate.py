"""One T-SQL statement rewritten for SQLite, with what the reply needs to know about it."""

from . import catalog as catalog_module
from . import errors
from .catalog import quote
from .datatypes import SqlType

DATABASES = ("master", "tempdb", "model", "msdb")
SYSTEM_VIEW_TABLES = {"COLUMNS": "__tds_information_schema_columns", "TABLES": "__tds_information_schema_tables"}

_TABLE_CONTEXT = {"FROM", "JOIN", "INTO", "UPDATE", "TABLE"}
_END_OF_FROM = {"WHERE", "GROUP", "ORDER", "HAVING", "UNION", "EXCEPT", "INTERSECT", "ON", "SET", "OUTPUT"}
_NOT_ALIAS = {"WHERE", "WITH", "JOIN", "INNER", "LEFT", "RIGHT", "FULL", "CROSS", "OUTER", "ON", "ORDER",
              "GROUP", "HAVING", "SET", "VALUES", "OUTPUT", "UNION", "EXCEPT", "INTERSECT", "SELECT",
              "DEFAULT", "AS", "FROM", "INSERT", "UPDATE", "DELETE", "OPTION", "FOR", "WHEN", "THEN",
              "ELSE", "END", "AND", "OR", "NOT", "IS", "IN", "LIKE", "BETWEEN", "COLLATE", "ASC", "DESC"}
_NOT_FUNCTIONS = {"IN", "VALUES", "EXISTS", "AND", "OR", "NOT", "ON", "AS", "WHEN", "THEN", "ELSE", "SELECT",
                  "FROM", "JOIN", "WHERE", "ANY", "ALL", "SOME", "OUTPUT", "WITH", "UNION", "IS", "LIKE",
                  "BETWEEN", "OF", "SET", "BY", "DISTINCT", "INTO", "EXCEPT", "INTERSECT", "CASE", "END",
                  "RETURN", "TOP", "HAVING", "=", "INSERT", "UPDATE", "DELETE"}
_TABLE_HINTS = {"NOLOCK", "READUNCOMMITTED", "READCOMMITTED", "ROWLOCK", "UPDLOCK", "HOLDLOCK", "TABLOCK",
                "TABLOCKX", "PAGLOCK", "READPAST", "SERIALIZABLE", "REPEATABLEREAD", "XLOCK", "NOWAIT",
                "READCOMMITTEDLOCK", "FORCESEEK", "FORCESCAN", "INDEX"}
_DATE_PARTS = {
    "year": "year", "yy": "year", "yyyy": "year", "quarter": "quarter", "qq": "quarter", "q": "quarter",
    "month": "month", "mm": "month", "m": "month", "dayofyear": "dayofyear", "dy": "dayofyear",
    "y": "dayofyear", "day": "day", "dd": "day", "d": "day", "week": "week", "wk": "week", "ww": "week",
    "weekday": "weekday", "dw": "weekday", "hour": "hour", "hh": "hour", "minute": "minute",
    "mi": "minute", "n": "minute", "second": "second", "ss": "second", "s": "second",
    "millisecond": "millisecond", "ms": "millisecond",
}
_RENAMED_FUNCTIONS = {
    "ISNULL": "IFNULL", "LEN": "tds_len", "LEFT": "tds_left", "RIGHT": "tds_right",
    "CHARINDEX": "tds_charindex", "SUBSTRING": "substr", "CONCAT": "tds_concat", "NEWID": "tds_newid",
    "UPPER": "tds_upper", "LOWER": "tds_lower", "SCOPE_IDENTITY": "last_insert_rowid",
    "COUNT_BIG": "COUNT", "DB_NAME": "tds_db_name", "SYSDATETIME": "tds_getdate",
    "GETDATE": "tds_getdate", "GETUTCDATE": "tds_getutcdate", "SYSUTCDATETIME": "tds_getutcdate",
    "SPACE": "tds_space", "REPLICATE": "tds_replicate", "STR": "tds_str",
}
_SYSTEM_VARIABLES = {
    "@@IDENTITY": "last_insert_rowid()", "@@TRANCOUNT": "tds_trancount()", "@@ROWCOUNT": "changes()",
    "@@SPID": "tds_spid()", "@@ERROR": "0", "@@VERSION": "'Microsoft SQL Server 2022 (stand-in)'",
    "@@SERVERNAME": "'BRYL-STANDIN'", "@@LANGUAGE": "'us_english'",
}

_COMPARISONS = ("=", "<>", "!=", "<", ">", "<=", ">=")

_PRECEDENCE = ["DATETIMEOFFSET", "DATETIME2", "DATETIME", "SMALLDATETIME", "DATE", "TIME", "FLOAT", "REAL",
               "DECIMAL", "MONEY", "BIGINT", "INT", "SMALLINT", "TINYINT", "BIT", "NTEXT", "TEXT",
               "XML", "UNIQUEIDENTIFIER", "NVARCHAR", "NCHAR", "VARCHAR", "CHAR", "VARBINARY", "BINARY"]


class Context:
    """What a statement is translated against: the tables and the session's settings."""

    def __init__(self, catalog, database, identity_insert=None):
        self.catalog = catalog
        self.database = database
        self.identity_insert = identity_insert
        self.views = catalog_module.system_view_tables(catalog)


class Translated:
    def __init__(self, kind):
        self.kind = kind
        self.sql = None
        self.params = []
        self.columns = None
        self.names = None
        self.table = None
        self.option = None
        self.value = None


def _upper(token):
    return token.value.upper() if token.kind == "word" else None


def _matching(tokens, open_index):
    depth = 0
    for i in range(open_index, len(tokens)):
        if tokens[i].is_op("("):
            depth += 1
        elif tokens[i].is_op(")"):
            depth -= 1
            if depth == 0:
                return i
    raise errors.syntax_near(tokens[open_index].text)


def _split_args(tokens, start, end):
    """Top-level comma-separated pieces of tokens[start:end] as (start, end) pairs."""
    pieces, depth, begin = [], 0, start
    for i in range(start, end):
        if tokens[i].is_op("("):
            depth += 1
        elif tokens[i].is_op(")"):
            depth -= 1
        elif depth == 0 and tokens[i].is_op(","):
            pieces.append((begin, i))
            begin = i + 1
    if begin < end or pieces:
        pieces.append((begin, end))
    return pieces


def _literal(text):
    return "'" + text.replace("'", "''") + "'"


def _shown_name(parts):
    return ".".join(parts)


def translate(tokens, ctx):
    """A Translated for one statement's tokens."""
    first = _upper(tokens[0])
    if first in ("BEGIN", "COMMIT", "ROLLBACK", "SAVE"):
        return _transaction(tokens, first)
    if first == "SET":
        return _set(tokens, ctx)
    if first == "USE":
        result = Translated("use")
        if len(tokens) != 2 or tokens[1].name() is None:
            raise errors.syntax_near("USE")
        result.value = tokens[1].name()
        return result
    if first == "TRUNCATE":
        return _truncate(tokens, ctx)
    if first in ("SELECT", "INSERT", "UPDATE", "DELETE", "WITH"):
        return Rewriter(tokens, ctx).statement()
    if tokens[0].is_op("("):
        return Rewriter(tokens, ctx).statement()
    raise errors.not_supported(f"the statement {tokens[0].text.upper()}")


def _transaction(tokens, first):
    words = [t for t in tokens[1:]]
    if first == "SAVE":
        raise errors.not_supported("SAVE TRANSACTION")
    if first == "BEGIN":
        if not words or not words[0].is_word("TRAN", "TRANSACTION"):
            raise errors.not_supported("BEGIN ... END blocks")
        return Translated("begin")
    if words and not words[0].is_word("TRAN", "TRANSACTION", "WORK"):
        raise errors.syntax_near(words[0].text)
    return Translated("commit" if first == "COMMIT" else "rollback")


def _set(tokens, ctx):
    result = Translated("set")
    if len(tokens) < 2:
        raise errors.syntax_near("SET")
    if tokens[1].kind == "var":
        raise errors.not_supported("variables")
    option = tokens[1].value.upper()
    result.option = option
    result.value = tokens[-1].value.upper() if tokens[-1].kind == "word" else tokens[-1].text
    if option == "IDENTITY_INSERT":
        parts = [t.name() for t in tokens[2:-1] if t.name() is not None]
        table = Rewriter(tokens, ctx).resolve_table(parts)
        if table is None or table.identity() is None:
            raise errors.TdsError(8106, f"Table '{_shown_name(parts)}' does not have the identity property. "
                                  "Cannot perform SET operation.")
        result.table = table
    return result


def _truncate(tokens, ctx):
    if len(tokens) < 3 or not tokens[1].is_word("TABLE"):
        raise errors.syntax_near("TRUNCATE")
    parts = [t.name() for t in tokens[2:] if t.name() is not None]
    rewriter = Rewriter(tokens, ctx)
    table = rewriter.resolve_table(parts)
    if table is None:
        raise errors.invalid_object(_shown_name(parts))
    result = Translated("truncate")
    result.table = table
    result.sql = f"DELETE FROM {quote(table.name)}"
    return result


class Rewriter:
    """Token-by-token rewrite of a query or DML statement."""

    def __init__(self, tokens, ctx):
        self.tokens_ = tokens
        self.ctx_ = ctx
        self.params_ = {}
        self.tables_ = []  # (alias or None, Table, nesting depth)
        self.ctes_ = set()
        self.returning_ = None
        self.from_depths_ = set()

    # ---- names ----------------------------------------------------------------------------

    def resolve_table(self, parts):
        """The Table named by parts; None when no such table exists in that database and schema."""
        parts = list(parts)
        if len(parts) == 1 and parts[0].casefold() in self.ctes_:
            return None
        if len(parts) > 3:
            return None
        while len(parts) < 3:
            parts.insert(0, None)
        database, schema, name = parts
        database = database or self.ctx_.database
        if database.casefold() != self.ctx_.catalog.database.casefold():
            return None
        if schema and schema.upper() == "INFORMATION_SCHEMA":
            return self.ctx_.views.get(name.upper())
        if schema and schema.casefold() != "dbo":
            return None
        return self.ctx_.catalog.table(name)

    def _table_sql(self, table):
        if table.schema == "INFORMATION_SCHEMA":
            return SYSTEM_VIEW_TABLES[table.name]
        return quote(table.name)

    def _read_name(self, i):
        """Parts of a dotted name starting at i and the index after it."""
        parts = [self.tokens_[i].name()]
        j = i + 1
        while j < len(self.tokens_) and self.tokens_[j].is_op("."):
            if j + 1 < len(self.tokens_) and self.tokens_[j + 1].is_op("."):
                parts.append("")  # BRYL..table
                j += 1
                continue
            if j + 1 < len(self.tokens_) and self.tokens_[j + 1].is_op("*"):
                parts.append("*")
                j += 2
                break
            if j + 1 < len(self.tokens_) and self.tokens_[j + 1].name() is not None:
                parts.append(self.tokens_[j + 1].name())
                j += 2
            else:
                break
        return parts, j

    def _is_table_position(self, i, depth):
        prev = self.tokens_[i - 1] if i > 0 else None
        if prev is None:
            return False
        if prev.kind == "word" and prev.value.upper() in _TABLE_CONTEXT:
            return True
        if prev.is_word("DELETE") and not self.tokens_[i].is_word("FROM"):
            return True
        if prev.is_word("INSERT") and not self.tokens_[i].is_word("INTO"):
            return True
        return prev.is_op(",") and depth in self.from_depths_

    # ---- the statement ------------------------------------------------------------------

    def statement(self):
        tokens = self.tokens_
        first = _upper(tokens[0])
        if first == "WITH":
            self._collect_ctes()
        kind = first if first != "WITH" else self._main_kind()
        result = Translated({"SELECT": "select", "INSERT": "insert", "UPDATE": "update",
                             "DELETE": "delete"}.get(kind, "select"))
        if result.kind == "insert":
            self._check_insert(result)
        out = self._rewrite(0, len(tokens), 0)
        if self.returning_ is not None:
            out.append("RETURNING " + " ".join(self.returning_[0]))
        result.sql = " ".join(out)
        result.params = [name for name, _ in sorted(self.params_.items(), key=lambda kv: kv[1])]
        if result.kind == "select":
            result.columns, result.names = self._select_types()
        elif self.returning_ is not None:
            result.columns, result.names = self.returning_[1], self.returning_[2]
        if result.kind == "update":
            self._check_update()
        return result

    def _main_kind(self):
        depth = 0
        for token in self.tokens_[1:]:
            if token.is_op("("):
                depth += 1
            elif token.is_op(")"):
                depth -= 1
            elif depth == 0 and token.is_word("SELECT", "INSERT", "UPDATE", "DELETE"):
                return token.value.upper()
        return "SELECT"

    def _collect_ctes(self):
        i = 1
        while i < len(self.tokens_) and self.tokens_[i].name() is not None:
            self.ctes_.add(self.tokens_[i].name().casefold())
            j = i + 1
            if j < len(self.tokens_) and self.tokens_[j].is_op("("):
                j = _matching(self.tokens_, j) + 1
            if j < len(self.tokens_) and self.tokens_[j].is_word("AS"):
                j += 1
            if j < len(self.tokens_) and self.tokens_[j].is_op("("):
                j = _matching(self.tokens_, j) + 1
            if j < len(self.tokens_) and self.tokens_[j].is_op(","):
                i = j + 1
            else:
                break

    # ---- rewriting ----------------------------------------------------------------------

    def _rewrite(self, start, end, depth):
        out = []
        pending_limit = None
        i = start
        while i < end:
            t = self.tokens_[i]
            word = _upper(t)
            if word in ("FROM", "JOIN"):
                self.from_depths_.add(depth)
            elif word in _END_OF_FROM:
                self.from_depths_.discard(depth)
            if word == "SELECT":
                self.from_depths_.discard(depth)
                out.append("SELECT")
                i += 1
                if i < end and self.tokens_[i].is_word("DISTINCT", "ALL"):
                    out.append(self.tokens_[i].value.upper())
                    i += 1
                if i < end and self.tokens_[i].is_word("TOP"):
                    pending_limit, i = self._top(i + 1, end, depth)
                continue
            if word == "OUTPUT":
                i = self._output(i + 1, end, depth)
                continue
            if word == "INTO" and self._is_select_into(i, start):
                raise errors.not_supported("SELECT ... INTO")
            if t.is_op("("):
                close = _matching(self.tokens_, i)
                inner = self._rewrite(i + 1, close, depth + 1)
                out.append("(" + " ".join(inner) + ")")
                i = close + 1
                continue
            if word in ("UNION", "EXCEPT", "INTERSECT") and pending_limit is not None:
                raise errors.not_supported("TOP in a compound SELECT")
            if (t.kind == "word" and i + 1 < end and self.tokens_[i + 1].is_op("(") and word not in _NOT_FUNCTIONS
                    and not self._is_table_position(i, depth)):
                i = self._function(i, end, depth, out)
                continue
            if t.kind in ("word", "ident"):
                i = self._name(i, end, depth, out)
                continue
            i = self._simple(i, out)
        if pending_limit is not None:
            out.append("LIMIT " + pending_limit)
        return out

    def _is_select_into(self, i, start):
        j = i - 1
        depth = 0
        while j >= start:
            token = self.tokens_[j]
            if token.is_op(")"):
                depth += 1
            elif token.is_op("("):
                depth -= 1
            elif depth == 0 and token.is_word("INSERT", "MERGE"):
                return False
            elif depth == 0 and token.is_word("SELECT"):
                return True
            j -= 1
        return False

    def _top(self, i, end, depth):
        t = self.tokens_[i] if i < end else None
        if t is not None and t.is_op("("):
            close = _matching(self.tokens_, i)
            limit = " ".join(self._rewrite(i + 1, close, depth + 1))
            i = close + 1
        elif t is not None and (t.kind == "num" or t.kind == "var"):
            limit = " ".join(self._rewrite(i, i + 1, depth))
            i += 1
        else:
            raise errors.syntax_near("TOP")
        if i < end and self.tokens_[i].is_word("PERCENT"):
            raise errors.not_supported("TOP ... PERCENT")
        if i + 1 < end and self.tokens_[i].is_word("WITH") and self.tokens_[i + 1].is_word("TIES"):
            raise errors.not_supported("TOP ... WITH TIES")
        return limit, i

    def _output(self, i, end, depth):
        stop = i
        nesting = 0
        while stop < end:
            token = self.tokens_[stop]
            if token.is_op("("):
                nesting += 1
            elif token.is_op(")"):
                nesting -= 1
            elif nesting == 0 and token.is_word("VALUES", "SELECT", "DEFAULT", "FROM", "WHERE", "INTO"):
                break
            stop += 1
        if stop < end and self.tokens_[stop].is_word("INTO"):
            raise errors.not_supported("OUTPUT ... INTO")
        items = []
        types = []
        names = []
        target = self.tables_[0][1] if self.tables_ else None
        for a, b in _split_args(self.tokens_, i, stop):
            piece = self.tokens_[a:b]
            if len(piece) >= 3 and piece[0].is_word("INSERTED", "DELETED") and piece[1].is_op("."):
                piece = piece[2:]
            if len(piece) == 1 and piece[0].is_op("*") and target is not None:
                items.append("*")
                types.extend(c.sql_type for c in target.columns)
                names.extend(c.name for c in target.columns)
                continue
            alias = None
            if len(piece) >= 3 and piece[-2].is_word("AS"):
                alias = piece[-1]
                piece = piece[:-2]
            sql = " ".join(self._rewrite_tokens(piece, depth))
            items.append(sql + (f" AS {quote(alias.name())}" if alias is not None else ""))
            column = target.column(piece[0].name()) if target is not None and len(piece) == 1 and piece[0].name() else None
            types.append(column.sql_type if column is not None else None)
            names.append(alias.name() if alias is not None else column.name if column is not None else "")
        self.returning_ = ([", ".join(items)], types, names)
        return stop

    def _rewrite_tokens(self, piece, depth):
        saved = self.tokens_
        self.tokens_ = piece
        try:
            return self._rewrite(0, len(piece), depth)
        finally:
            self.tokens_ = saved

    def _name(self, i, end, depth, out):
        t = self.tokens_[i]
        if t.kind == "word" and t.value.upper() == "CURRENT_TIMESTAMP":
            out.append("tds_getdate()")
            return i + 1
        if t.kind == "word" and t.value.upper() == "COLLATE" and i + 1 < end:
            name = self.tokens_[i + 1].value.upper()
            out.append("COLLATE " + ("BINARY" if "_CS" in name or "BIN" in name else "TDS_CI"))
            return i + 2
        parts, j = self._read_name(i)
        if self._is_table_position(i, depth) or (len(parts) >= 2 and self._looks_like_table(parts)):
            return self._table_reference(parts, i, j, end, out, depth)
        if len(parts) == 1:
            out.append(quote(t.value) if t.kind == "ident" else t.text)
            return j
        rendered = [quote(p) if p != "*" else "*" for p in parts[-2:]]
        if len(parts) >= 3:
            table = self.resolve_table(parts[:-1])
            if table is None:
                raise errors.TdsError(4104, f'The multi-part identifier "{_shown_name(parts)}" could not be bound.')
            rendered = [self._table_sql(table), quote(parts[-1]) if parts[-1] != "*" else "*"]
        out.append(".".join(rendered))
        return j

    def _looks_like_table(self, parts):
        if len(parts) == 3 and parts[-1] != "*":
            first = parts[0].casefold()
            return first in (self.ctx_.catalog.database.casefold(),) + DATABASES
        if len(parts) == 2:
            return parts[0].casefold() == "dbo" or parts[0].upper() == "INFORMATION_SCHEMA"
        return False

    def _table_reference(self, parts, i, j, end, out, depth=0):
        if len(parts) == 1 and parts[0].casefold() in self.ctes_:
            out.append(quote(parts[0]))
        else:
            table = self.resolve_table(parts)
            if table is None:
                raise errors.invalid_object(_shown_name(parts))
            out.append(self._table_sql(table))
            alias = None
            k = j
            if k < end and self.tokens_[k].is_word("AS"):
                k += 1
            if k < end and self.tokens_[k].name() is not None and _upper(self.tokens_[k]) not in _NOT_ALIAS:
                alias = self.tokens_[k].name()
                out.append("AS " + quote(alias))
                j = k + 1
            self.tables_.append((alias, table, depth))
        if j + 1 < end and self.tokens_[j].is_word("WITH") and self.tokens_[j + 1].is_op("("):
            close = _matching(self.tokens_, j + 1)
            hints = [t for t in self.tokens_[j + 2:close] if not t.is_op(",")]
            if not all(t.is_word(*_TABLE_HINTS) or t.kind in ("num", "ident") or t.is_op("(", ")", "=")
                       for t in hints):
                raise errors.syntax_near(hints[0].text if hints else ")")
            j = close + 1
        return j

    def _simple(self, i, out):
        t = self.tokens_[i]
        if t.kind == "str":
            out.append(_literal(t.value))
        elif t.kind == "var":
            key = t.text.casefold()
            index = self.params_.setdefault(key, len(self.params_) + 1)
            out.append(self._compared_parameter(i, f":v{index}"))
        elif t.kind == "sysvar":
            replacement = _SYSTEM_VARIABLES.get(t.text.upper())
            if replacement is None:
                raise errors.not_supported(t.text)
            out.append(replacement)
        elif t.kind == "num" and t.text[:2].lower() == "0x":
            out.append(f"X'{t.text[2:]}'")
        elif t.is_op("+") and self._beside_string(i):
            out.append("||")
        elif t.is_op("!<"):
            out.append(">=")
        elif t.is_op("!>"):
            out.append("<=")
        else:
            out.append(t.text)
        return i + 1

    def _compared_parameter(self, i, placeholder):
        """A parameter compared with an integer column converts to the column's type first, as
        SQL Server's type precedence does: a text that is no number fails with error 245."""
        if i < 2 or not self.tokens_[i - 1].is_op(*_COMPARISONS):
            return placeholder
        parts = [self.tokens_[i - 2].name()]
        if i >= 4 and self.tokens_[i - 3].is_op(".") and self.tokens_[i - 4].name() is not None:
            parts.insert(0, self.tokens_[i - 4].name())
        if parts[-1] is None:
            return placeholder
        found = self.column_type(parts)
        if found is None or not found.is_int():
            return placeholder
        return f"tds_convert('{found.name}', {placeholder}, NULL, 0)"

    def _beside_string(self, i):
        before = self.tokens_[i - 1] if i > 0 else None
        after = self.tokens_[i + 1] if i + 1 < len(self.tokens_) else None
        return (before is not None and before.kind == "str") or (after is not None and after.kind == "str")

    # ---- functions ----------------------------------------------------------------------

    def _function(self, i, end, depth, out):
        name = self.tokens_[i].value.upper()
        open_at = i + 1
        close = _matching(self.tokens_, open_at)
        args = _split_args(self.tokens_, open_at + 1, close)

        def arg(n):
            a, b = args[n]
            return " ".join(self._rewrite(a, b, depth + 1))

        if name in ("DATEADD", "DATEDIFF", "DATEPART", "DATENAME"):
            part_token = self.tokens_[args[0][0]]
            part = _DATE_PARTS.get(part_token.value.lower()) if part_token.kind in ("word", "ident", "str") else None
            if part is None or len(args) != (3 if name in ("DATEADD", "DATEDIFF") else 2):
                raise errors.TdsError(155, f"'{part_token.text}' is not a recognized {name.lower()} option.", 15)
            rest = ", ".join(arg(n) for n in range(1, len(args)))
            out.append(f"tds_{name.lower()}('{part}', {rest})")
        elif name in ("YEAR", "MONTH", "DAY"):
            out.append(f"tds_datepart('{name.lower()}', {arg(0)})")
        elif name == "CONVERT":
            type_text = "".join(t.text for t in self.tokens_[args[0][0]:args[0][1]])
            SqlType.parse(type_text)
            style = arg(2) if len(args) > 2 else "NULL"
            a, b = args[1]
            source_is_date = self._is_date_expression(self.tokens_[a:b])
            out.append(f"tds_convert('{type_text}', {arg(1)}, {style}, {1 if source_is_date else 0})")
        elif name == "CAST":
            out.append(self._cast(open_at + 1, close, depth))
        elif name == "IIF" and len(args) == 3:
            out.append(f"(CASE WHEN {arg(0)} THEN {arg(1)} ELSE {arg(2)} END)")
        else:
            renamed = _RENAMED_FUNCTIONS.get(name, self.tokens_[i].text)
            out.append(renamed + "(" + ", ".join(arg(n) for n in range(len(args))) + ")")
        return close + 1

    def _cast(self, start, end, depth):
        nesting = 0
        as_at = None
        for k in range(start, end):
            token = self.tokens_[k]
            if token.is_op("("):
                nesting += 1
            elif token.is_op(")"):
                nesting -= 1
            elif nesting == 0 and token.is_word("AS"):
                as_at = k
        if as_at is None:
            raise errors.syntax_near("CAST")
        type_text = "".join(t.text for t in self.tokens_[as_at + 1:end])
        target = SqlType.parse(type_text)
        inner = " ".join(self._rewrite(start, as_at, depth + 1))
        source_is_date = self._is_date_expression(self.tokens_[start:as_at])
        if target.is_date() or target.name in ("BIT", "DECIMAL", "MONEY") or (target.is_text() and source_is_date):
            converted = f"tds_convert('{type_text}', {inner}, NULL, {1 if source_is_date else 0})"
            # A text made from a column keeps comparing as SQL Server text does.
            return converted + (" COLLATE TDS_CI" if target.is_text() else "")
        return f"CAST({inner} AS {catalog_module.sqlite_type(target)})"

    def _is_date_expression(self, piece):
        found = infer_type(piece, self)
        return found is not None and found.is_date()

    # ---- checks -------------------------------------------------------------------------

    def _check_insert(self, result):
        tokens = self.tokens_
        k = 1
        if k < len(tokens) and tokens[k].is_word("INTO"):
            k += 1
        if k >= len(tokens) or tokens[k].name() is None:
            raise errors.syntax_near("INSERT")
        parts, after = self._read_name(k)
        table = self.resolve_table(parts)
        if table is None:
            if len(parts) == 1 and parts[0].casefold() in self.ctes_:
                return
            raise errors.invalid_object(_shown_name(parts))
        result.table = table
        identity = table.identity()
        if after < len(tokens) and tokens[after].is_op("("):
            close = _matching(tokens, after)
            names = [tokens[a].name() for a, b in _split_args(tokens, after + 1, close)]
            for name in names:
                if name is None or table.column(name) is None:
                    raise errors.invalid_column(name or "")
            _refuse_repeated_columns(names)
            if identity is not None and any(n.casefold() == identity.name.casefold() for n in names):
                if self.ctx_.identity_insert is not table:
                    raise errors.identity_insert_off(table.name)
                self._guard_identity_values(close + 1, names.index(
                    next(n for n in names if n.casefold() == identity.name.casefold())), table, identity)
        elif identity is not None and after < len(tokens) and tokens[after].is_word("VALUES", "SELECT"):
            # SQL Server leaves the identity column out of an implicit column list.
            listed = [c for c in table.columns if not c.identity]
            self.tokens_ = tokens[:after] + _column_list_tokens(listed) + tokens[after:]

    def _guard_identity_values(self, start, position, table, identity):
        tokens = self.tokens_
        if start >= len(tokens) or not tokens[start].is_word("VALUES"):
            return
        replacements = []
        k = start + 1
        while k < len(tokens) and tokens[k].is_op("("):
            close = _matching(tokens, k)
            pieces = _split_args(tokens, k + 1, close)
            if position < len(pieces):
                replacements.append(pieces[position])
            k = close + 1
            if k < len(tokens) and tokens[k].is_op(","):
                k += 1
        full = table.full_name(self.ctx_.catalog.database)
        for a, b in reversed(replacements):
            tokens = (tokens[:a] + [_raw(f"tds_not_null(")] + tokens[a:b]
                      + [_raw(f", '{identity.name}', '{full}', 'INSERT')")] + tokens[b:])
        self.tokens_ = tokens

    def _check_update(self):
        if not self.tables_:
            return
        table = self.tables_[0][1]
        identity = table.identity()
        if identity is None:
            return
        tokens = self.tokens_
        depth = 0
        in_set = False
        for k, token in enumerate(tokens):
            if token.is_op("("):
                depth += 1
            elif token.is_op(")"):
                depth -= 1
            elif depth == 0 and token.is_word("SET"):
                in_set = True
            elif depth == 0 and token.is_word("WHERE", "FROM", "OUTPUT"):
                in_set = False
            elif in_set and depth == 0 and token.name() and k + 1 < len(tokens) and tokens[k + 1].is_op("="):
                if token.name().casefold() == identity.name.casefold():
                    raise errors.identity_update(identity.name)

    # ---- result types -------------------------------------------------------------------

    def _select_types(self):
        """Declared types and SQL Server's names of the result columns of the outer SELECT."""
        tokens = self.tokens_
        start = next((k for k, t in enumerate(tokens) if t.is_word("SELECT")), None)
        if start is None:
            return None, None
        k = start + 1
        if k < len(tokens) and tokens[k].is_word("DISTINCT", "ALL"):
            k += 1
        if k < len(tokens) and tokens[k].is_word("TOP"):
            k += 1
            k = _matching(tokens, k) + 1 if tokens[k].is_op("(") else k + 1
        depth = 0
        stop = len(tokens)
        for m in range(k, len(tokens)):
            if tokens[m].is_op("("):
                depth += 1
            elif tokens[m].is_op(")"):
                depth -= 1
            elif depth == 0 and tokens[m].is_word("FROM", "WHERE", "GROUP", "ORDER", "UNION", "HAVING",
                                                  "EXCEPT", "INTERSECT", "INTO", "OPTION"):
                stop = m
                break
        types, names = [], []
        for a, b in _split_args(tokens, k, stop):
            item = tokens[a:b]
            piece = _strip_alias(item)
            if len(piece) == 1 and piece[0].is_op("*"):
                for _, table, depth in self.tables_:
                    if depth == 0:
                        types.extend(c.sql_type for c in table.columns)
                        names.extend(c.name for c in table.columns)
                continue
            if len(piece) >= 3 and piece[-1].is_op("*"):
                table = self._table_for(piece[-3].name())
                if table is None:
                    return None, None
                types.extend(c.sql_type for c in table.columns)
                names.extend(c.name for c in table.columns)
                continue
            types.append(infer_type(piece, self))
            if len(piece) < len(item):
                names.append(item[-1].name())
            else:
                names.append(self._column_name(piece))
        return types, names

    def _column_name(self, piece):
        parts = [t.name() for t in piece if not t.is_op(".")]
        if not parts or any(p is None for p in parts) or not all(piece[k].is_op(".") for k in range(1, len(piece), 2)):
            return ""
        table = self._table_for(parts[-2]) if len(parts) > 1 else None
        candidates = [table] if table is not None else [entry[1] for entry in self.tables_]
        for candidate in candidates:
            column = candidate.column(parts[-1])
            if column is not None:
                return column.name
        return parts[-1]

    def _table_for(self, qualifier):
        if qualifier is None:
            return None
        for alias, table, _ in self.tables_:
            if (alias or table.name).casefold() == qualifier.casefold() or table.name.casefold() == qualifier.casefold():
                return table
        return None

    def column_type(self, parts):
        """Declared type of a column reference, None when unknown."""
        if len(parts) > 1:
            table = self._table_for(parts[-2])
            column = table.column(parts[-1]) if table else None
            return column.sql_type if column else None
        for _, table, _ in sorted(self.tables_, key=lambda entry: entry[2]):
            column = table.column(parts[0])
            if column is not None:
                return column.sql_type
        if not self.tables_:
            # Select lists are typed after the whole statement is read; look ahead for FROM.
            for k, token in enumerate(self.tokens_):
                if token.is_word("FROM", "UPDATE", "INTO") and k + 1 < len(self.tokens_) and self.tokens_[k + 1].name():
                    names, _ = self._read_name(k + 1)
                    try:
                        table = self.resolve_table(names)
                    except errors.TdsError:
                        table = None
                    column = table.column(parts[0]) if table else None
                    if column is not None:
                        return column.sql_type
        return None


class _RawToken:
    """Text spliced into a statement's tokens as it is."""

    kind = "raw"

    def __init__(self, text):
        self.text = text
        self.value = text

    def is_word(self, *words):
        return False

    def is_op(self, *ops):
        return False

    def name(self):
        return None


def _refuse_repeated_columns(names):
    """SQLite lets the last of two values for one column win; SQL Server refuses the statement."""
    seen = set()
    for name in names:
        if name.casefold() in seen:
            raise errors.column_listed_twice(name)
        seen.add(name.casefold())


def _raw(text):
    return _RawToken(text)


def _column_list_tokens(columns):
    from .tsql import Token
    out = [Token("op", "(")]
    for index, column in enumerate(columns):
        if index:
            out.append(Token("op", ","))
        out.append(Token("ident", quote(column.name), column.name, quoted=True))
    out.append(Token("op", ")"))
    return out


def _strip_alias(piece):
    if len(piece) >= 3 and piece[-2].is_word("AS"):
        return piece[:-2]
    if (len(piece) >= 2 and piece[-1].kind in ("ident", "word") and not piece[-2].is_op(".")
            and _upper(piece[-1]) not in _NOT_ALIAS and _upper(piece[-1]) not in ("END", "NULL")):
        return piece[:-1]
    return piece


def _highest(types):
    known = [t for t in types if t is not None]
    if not known:
        return None
    return min(known, key=lambda t: _PRECEDENCE.index(t.name) if t.name in _PRECEDENCE else len(_PRECEDENCE))


def infer_type(piece, rewriter):
    """The SQL type an expression yields, None to judge by its values."""
    if not piece:
        return None
    while piece[0].is_op("(") and _matching(piece, 0) == len(piece) - 1:
        piece = piece[1:-1]
    first = piece[0]
    if len(piece) == 1:
        if first.kind == "num":
            text = first.text.lower()
            if "e" in text:
                return SqlType("FLOAT")
            if "." in text:
                digits = text.replace(".", "").lstrip("0") or "0"
                scale = len(text.split(".")[1])
                return SqlType("DECIMAL", precision=max(len(digits), scale, 1), scale=scale)
            return SqlType("INT") if abs(int(text)) < 2**31 else SqlType("DECIMAL", precision=len(text), scale=0)
        if first.kind == "str":
            return SqlType("VARCHAR", max(1, len(first.value)))
        if first.is_word("NULL"):
            return SqlType("INT")
        if first.is_word("CURRENT_TIMESTAMP"):
            return SqlType("DATETIME")
        if first.name() is not None:
            return rewriter.column_type([first.name()])
        return None
    names = [t for t in piece if not t.is_op(".")]
    if all(t.name() is not None for t in names) and all(piece[k].is_op(".") for k in range(1, len(piece), 2)):
        return rewriter.column_type([t.name() for t in names])
    if first.kind == "word" and piece[1].is_op("(") and _matching(piece, 1) == len(piece) - 1:
        return _function_type(first.value.upper(), piece, rewriter)
    if first.is_word("CASE") and piece[-1].is_word("END"):
        branches = []
        depth = 0
        begin = None
        for k, token in enumerate(piece):
            if token.is_op("("):
                depth += 1
            elif token.is_op(")"):
                depth -= 1
            elif depth == 0 and token.is_word("CASE") and k > 0:
                depth += 100
            elif depth >= 100 and token.is_word("END"):
                depth -= 100
            elif depth == 0 and token.is_word("THEN", "ELSE"):
                if begin is not None:
                    branches.append(piece[begin:k])
                begin = k + 1
            elif depth == 0 and token.is_word("WHEN", "END") and begin is not None:
                branches.append(piece[begin:k])
                begin = None
        return _highest([infer_type(b, rewriter) for b in branches if not (len(b) == 1 and b[0].is_word("NULL"))])
    if first.is_op("-", "+") and len(piece) == 2:
        return infer_type(piece[1:], rewriter)
    return None


def _function_type(name, piece, rewriter):
    args = _split_args(piece, 2, len(piece) - 1)

    def arg_type(n):
        a, b = args[n]
        return infer_type(piece[a:b], rewriter)

    if name in ("GETDATE", "SYSDATETIME", "GETUTCDATE", "SYSUTCDATETIME"):
        return SqlType("DATETIME") if name in ("GETDATE", "GETUTCDATE") else SqlType("DATETIME2", scale=7)
    if name == "DATEADD" and len(args) == 3:
        found = arg_type(2)
        return found if found is not None and found.is_date() else SqlType("DATETIME")
    if name in ("DATEDIFF", "DATEPART", "LEN", "COUNT", "CHARINDEX", "YEAR", "MONTH", "DAY", "DATALENGTH"):
        return SqlType("INT")
    if name == "COUNT_BIG":
        return SqlType("BIGINT")
    if name in ("MAX", "MIN", "ISNULL", "COALESCE", "ABS", "ROUND", "FLOOR", "CEILING") and args:
        return arg_type(0) if name not in ("COALESCE",) else _highest([arg_type(n) for n in range(len(args))])
    if name == "SUM" and args:
        found = arg_type(0)
        return SqlType("BIGINT") if found is not None and found.name == "BIGINT" else (
            SqlType("INT") if found is not None and found.is_int() else found)
    if name == "CONVERT" and args:
        a, b = args[0]
        return SqlType.parse("".join(t.text for t in piece[a:b]))
    if name == "CAST":
        depth = 0
        for k in range(2, len(piece) - 1):
            if piece[k].is_op("("):
                depth += 1
            elif piece[k].is_op(")"):
                depth -= 1
            elif depth == 0 and piece[k].is_word("AS"):
                return SqlType.parse("".join(t.text for t in piece[k + 1:-1]))
        return None
    if name in ("LTRIM", "RTRIM", "TRIM", "UPPER", "LOWER", "SUBSTRING", "LEFT", "RIGHT", "REPLACE",
                "CONCAT", "NULLIF", "REPLICATE", "SPACE", "STR"):
        found = arg_type(0) if args else None
        if name == "NULLIF":
            return found
        return found if found is not None and found.is_text() else SqlType("NVARCHAR", 4000)
    if name in ("IIF",) and len(args) == 3:
        return _highest([arg_type(1), arg_type(2)])
    if name in ("NEWID",):
        return SqlType("UNIQUEIDENTIFIER")
    if name in ("SCOPE_IDENTITY", "IDENT_CURRENT"):
        return SqlType("DECIMAL", precision=38, scale=0)
    return None
