"""T-SQL lexing and splitting a batch into statements."""

import re

from . import errors


class Token:
    __slots__ = ("kind", "text", "value", "quoted")

    def __init__(self, kind, text, value=None, quoted=False):
        self.kind = kind
        self.text = text
        self.value = text if value is None else value
        self.quoted = quoted

    def is_word(self, *words):
        return self.kind == "word" and self.value.upper() in words

    def is_op(self, *ops):
        return self.kind == "op" and self.text in ops

    def name(self):
        """Identifier text, bracketed or bare."""
        return self.value if self.kind in ("word", "ident") else None

    def __repr__(self):
        return f"{self.kind}:{self.text}"


_PATTERNS = [
    ("ws", r"\s+"),
    ("comment", r"--[^\n]*|/\*.*?\*/"),
    ("nstr", r"[Nn]'(?:[^']|'')*'"),
    ("str", r"'(?:[^']|'')*'"),
    ("bracket", r"\[(?:[^\]]|\]\])*\]"),
    ("dquote", r'"(?:[^"]|"")*"'),
    ("num", r"0[xX][0-9A-Fa-f]*|(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?"),
    ("sysvar", r"@@\w+"),
    ("var", r"@\w+"),
    ("word", r"[A-Za-z_#][\w$#]*"),
    ("op", r"<>|!=|<=|>=|!<|!>|\|\||[-+*/%=<>(),.;?&|^~!:]"),
]
_LEXER = re.compile("|".join(f"(?P<{name}>{pattern})" for name, pattern in _PATTERNS), re.S)


def lex(text):
    tokens = []
    pos = 0
    while pos < len(text):
        m = _LEXER.match(text, pos)
        if not m:
            if text[pos] in "'[\"":
                raise errors.TdsError(105, f"Unclosed quotation mark after the character string '{text[pos + 1:]}'.", 15)
            raise errors.syntax_near(text[pos])
        kind = m.lastgroup
        raw = m.group()
        pos = m.end()
        if kind in ("ws", "comment"):
            if tokens and tokens[-1].kind != "ws":
                tokens.append(Token("ws", " "))
            continue
        if kind == "nstr":
            tokens.append(Token("str", raw, raw[2:-1].replace("''", "'")))
        elif kind == "str":
            tokens.append(Token("str", raw, raw[1:-1].replace("''", "'")))
        elif kind == "bracket":
            tokens.append(Token("ident", raw, raw[1:-1].replace("]]", "]"), quoted=True))
        elif kind == "dquote":
            tokens.append(Token("ident", raw, raw[1:-1].replace('""', '"'), quoted=True))
        else:
            tokens.append(Token(kind, raw))
    return [t for t in tokens if t.kind != "ws"]


_STATEMENT_START = {"SELECT", "INSERT", "UPDATE", "DELETE", "BEGIN", "COMMIT", "ROLLBACK", "SET", "USE",
                    "TRUNCATE", "SAVE", "DECLARE", "EXEC", "EXECUTE", "IF", "PRINT", "CREATE", "DROP",
                    "ALTER", "MERGE", "WITH", "WHILE", "RETURN", "GO"}


def split_statements(tokens):
    """Statements of a batch: at ';' and where a new statement keyword starts one."""
    statements = []
    current = []
    depth = 0
    for index, token in enumerate(tokens):
        if token.is_op("("):
            depth += 1
        elif token.is_op(")"):
            depth -= 1
        if depth == 0 and token.is_op(";"):
            if current:
                statements.append(current)
            current = []
            continue
        if depth == 0 and current and token.kind == "word" and token.value.upper() in _STATEMENT_START:
            if _starts_new(current, token, tokens[index + 1] if index + 1 < len(tokens) else None):
                statements.append(current)
                current = []
        current.append(token)
    if current:
        statements.append(current)
    return statements


def _top_level_words(tokens):
    depth = 0
    for token in tokens:
        if token.is_op("("):
            depth += 1
        elif token.is_op(")"):
            depth -= 1
        elif depth == 0 and token.kind == "word":
            yield token.value.upper()


def _starts_new(current, token, following):
    word = token.value.upper()
    first = current[0].value.upper() if current[0].kind == "word" else ""
    last = current[-1]
    seen = set(_top_level_words(current))
    if word == "WITH" and following is not None and following.is_op("("):
        return False  # a table hint
    if word in ("SELECT", "INSERT", "UPDATE", "DELETE") and first == "WITH":
        return _cte_body_seen(current)
    if word == "SELECT":
        if last.kind == "word" and last.value.upper() in ("UNION", "ALL", "EXCEPT", "INTERSECT"):
            return False
        if first == "INSERT" and "VALUES" not in seen and "SELECT" not in seen:
            return False
        return True
    if word == "SET" and first == "UPDATE" and "SET" not in seen:
        return False
    return True


def _cte_body_seen(current):
    # WITH name AS (...) [, name AS (...)] and then the statement itself.
    return any(w in ("SELECT", "INSERT", "UPDATE", "DELETE") for w in _top_level_words(current[1:]))
