"""Server errors carried with SQL Server's own numbers, classes and texts."""


class TdsError(Exception):
    def __init__(self, number, message, severity=16, state=1):
        super().__init__(message)
        self.number = number
        self.message = message
        self.severity = severity
        self.state = state


def invalid_object(name):
    return TdsError(208, f"Invalid object name '{name}'.")


def invalid_column(name):
    return TdsError(207, f"Invalid column name '{name}'.")


def column_listed_twice(name):
    return TdsError(
        264,
        f"The column name '{name}' is specified more than once in the SET clause or column list of "
        "an INSERT. A column cannot be assigned more than one value in the same clause. Modify the "
        "clause to make sure that a column is updated only once. If this statement updates or inserts "
        "columns into a view, column aliasing can conceal the duplication in your code.",
    )


def syntax_near(text):
    return TdsError(102, f"Incorrect syntax near '{text}'.", 15)


def null_not_allowed(column, table, action):
    return TdsError(
        515,
        f"Cannot insert the value NULL into column '{column}', table '{table}'; "
        f"column does not allow nulls. {action} fails.",
        16,
        2,
    )


def duplicate_key(constraint, table, value):
    return TdsError(
        2627,
        f"Violation of PRIMARY KEY constraint '{constraint}'. Cannot insert duplicate key "
        f"in object '{table}'. The duplicate key value is ({value}).",
        14,
    )


def login_failed(user):
    return TdsError(18456, f"Login failed for user '{user}'.", 14)


def undeclared_variable(name):
    return TdsError(137, f'Must declare the scalar variable "{name}".', 15, 2)


def identity_insert_off(table):
    return TdsError(
        544,
        f"Cannot insert explicit value for identity column in table '{table}' "
        "when IDENTITY_INSERT is set to OFF.",
    )


def identity_update(column):
    return TdsError(8102, f"Cannot update identity column '{column}'.")


def truncated(table, column, value):
    return TdsError(
        2628,
        f"String or binary data would be truncated in table '{table}', column "
        f"'{column}'. Truncated value: '{value}'.",
        16,
        1,
    )


def datetime_conversion():
    return TdsError(241, "Conversion failed when converting date and/or time from character string.")


def datetime_out_of_range():
    return TdsError(
        242,
        "The conversion of a nvarchar data type to a datetime data type resulted in an "
        "out-of-range value.",
    )


def int_conversion(value, type_name):
    return TdsError(
        245, f"Conversion failed when converting the nvarchar value '{value}' to data type {type_name}."
    )


def too_many_parameters():
    return TdsError(
        8003,
        "The incoming request has too many parameters. The server supports a maximum of "
        "2100 parameters. Reduce the number of parameters and resend the request.",
    )


def lock_timeout():
    return TdsError(1222, "Lock request time out period exceeded.")


def not_supported(what):
    # Not a SQL Server text: the stand-in says plainly which form it lacks.
    return TdsError(40000, f"The SQL Server stand-in does not support {what}.")
