/*
 * Runs SQL Server statements over ODBC with UTF-16 text. SqlLink owns the environment and
 * connection handles, a busy mutex that lets one statement run at a time, the running statement's
 * handle that cancel_sql reaches from another thread, and a small most-recently-used cache of
 * prepared statements. run_statement executes text directly and run_prepared_statement goes
 * through the cache. Both bind the @P parameters and stream every result set through read_results,
 * whose three callbacks the public run functions choose to collect rows, sum counts or discard
 * everything.
 */
#include "services/db/sql_connection.h"

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <list>
#include <mutex>
#include <vector>

#include "lib/text.h"
#include "lib/text_codec.h"
#include "platform/sql_client.h"

namespace bryl {

namespace {

// FreeTDS cuts a SQL_WVARCHAR parameter to this many characters without a word.
constexpr std::size_t kMaxShortText = 4000;
// Maps to Null in column_kind, like every type not listed there.
constexpr SQLSMALLINT kTimeOffsetType = -155;

std::u16string to_utf16(std::string_view in) {
  return utf8_to_utf16(in);
}

// Relies on SQLWCHAR being 16 bits wide, the same as char16_t; n counts code units, not bytes.
void append_utf8(std::string& out, const SQLWCHAR* in, std::size_t n) {
  out += utf16_to_utf8(std::u16string_view(reinterpret_cast<const char16_t*>(in), n));
}

SQLWCHAR* wide(std::u16string& s) {
  return reinterpret_cast<SQLWCHAR*>(s.data());
}

bool succeeded(SQLRETURN rc) {
  return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO;
}

// Collects every diagnostic record of the handle, numbered from 1 until SQLGetDiagRecW stops
// succeeding, joined with "; ".
std::string diagnostics(SQLSMALLINT type, SQLHANDLE handle) {
  std::string out;
  for (SQLSMALLINT i = 1;; ++i) {
    SQLWCHAR state[6];
    SQLINTEGER native = 0;
    SQLWCHAR message[1024];
    SQLSMALLINT length = 0;
    SQLRETURN rc = SQLGetDiagRecW(type, handle, i, state, &native, message,
                                  static_cast<SQLSMALLINT>(std::size(message)), &length);
    if (!succeeded(rc)) break;
    if (!out.empty()) out += "; ";
    // length is the full message length even when the message was cut to the buffer, so it is
    // clamped to the 1023 units before the terminator.
    append_utf8(out, message,
                std::min<std::size_t>(static_cast<std::size_t>(length), std::size(message) - 1));
  }
  return out.empty() ? std::string("the ODBC driver gave no reason") : out;
}

// Any type not listed maps to Null, and read_cell returns an empty cell for such a column without
// reading it.
SqlColumnKind column_kind(SQLSMALLINT type) {
  switch (type) {
    case SQL_CHAR:
    case SQL_VARCHAR:
    case SQL_LONGVARCHAR:
    case SQL_WCHAR:
    case SQL_WVARCHAR:
    case SQL_WLONGVARCHAR:
      return SqlColumnKind::Text;
    case SQL_BIGINT:
    case SQL_INTEGER:
    case SQL_SMALLINT:
      return SqlColumnKind::Integer;
    case SQL_FLOAT:
    case SQL_DOUBLE:
      return SqlColumnKind::Float;
    case SQL_TYPE_TIMESTAMP:
      return SqlColumnKind::DateTime;
    case SQL_TYPE_DATE:
      return SqlColumnKind::Date;
    case SQL_BIT:
      return SqlColumnKind::Bit;
    case kTimeOffsetType:
    default:
      return SqlColumnKind::Null;
  }
}

// A statement handle that is freed on every path out.
class Statement {
 public:
  // Takes ownership of an allocated handle; copying is deleted so the handle is freed exactly
  // once.
  explicit Statement(SQLHSTMT h) : h_(h) {}
  ~Statement() {
    if (h_) SQLFreeHandle(SQL_HANDLE_STMT, h_);
  }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  SQLHSTMT get() const { return h_; }

 private:
  SQLHSTMT h_;
};

// Storage for one directly bound parameter. SQLBindParameter keeps pointers into it, so it must
// stay in place until the statement has executed.
struct BoundParam {
  std::u16string text;
  SQLLEN indicator = 0;
  std::int64_t integer = 0;
  std::int32_t integer32 = 0;
  double real = 0;
  unsigned char bit = 0;
};

// How one marker of a prepared statement is bound. The driver declares the parameter from it and
// prepares the statement again whenever it changes, so a text is bound at the full short length
// and only its value and length change from one execution to the next.
struct PreparedSlot {
  SQLSMALLINT c_type = 0;
  SQLSMALLINT sql_type = 0;
  SQLULEN column_size = 0;
  std::u16string text;  // sized once to the column size; the value is copied into it
  SQLLEN indicator = 0;
  std::int64_t integer = 0;
  std::int32_t integer32 = 0;
  double real = 0;
  unsigned char bit = 0;
  bool bound = false;
};

// statement is the text as given and serves as the cache key. marked holds the text sent to the
// driver and, in order, the parameter number behind each marker.
struct PreparedStatement {
  std::string statement;
  SQLHSTMT handle = nullptr;
  MarkedStatement marked;
  std::vector<PreparedSlot> slots;
};

// A link's prepared statements by their text, the most recently used first.
constexpr std::size_t kMaxPreparedStatements = 8;

}  // namespace

class SqlLink {
 public:
  SqlLink() = default;
  SqlLink(const SqlLink&) = delete;
  SqlLink& operator=(const SqlLink&) = delete;
  ~SqlLink() {
    // Before the disconnect, which would free the handles itself.
    for (auto& p : prepared_) SQLFreeHandle(SQL_HANDLE_STMT, p.handle);
    if (dbc_) {
      if (connected_) SQLDisconnect(dbc_);
      SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
    }
    if (env_) SQLFreeHandle(SQL_HANDLE_ENV, env_);
  }

  // Each handle stays null until its allocation succeeds, so the destructor frees only what
  // exists.
  SQLHENV env_ = nullptr;
  SQLHDBC dbc_ = nullptr;
  // Set only after SQLDriverConnectW succeeds, so the destructor disconnects only a connected
  // link.
  bool connected_ = false;
  // Held by the one statement on the link; a statement given up on keeps it until drained.
  std::mutex busy_;
  // Guards current_ between the thread running the statement and a thread calling cancel_sql.
  std::mutex current_mutex_;
  SQLHSTMT current_ = nullptr;
  // Used under busy_ only.
  std::list<PreparedStatement> prepared_;
};

namespace {

// Puts a connection-string value in braces, which lets it hold ';' and spaces. Example: "pa;ss"
// becomes "{pa;ss}" and an empty value becomes "{}". "pa}ss" goes out unbraced as it stands, while
// "a;b}" or " x}" is refused. A value holding a NUL is refused before anything else.
Result<std::string> odbc_value(std::string_view what, const std::string& value) {
  if (value.find('\0') != std::string::npos) {
    return AppError::message("the " + std::string(what) + " holds a NUL character");
  }
  if (value.find('}') == std::string::npos) return "{" + value + "}";
  // The driver keeps "}}" doubled inside braces, so such a value can only go unbraced.
  bool plain = value.find(';') == std::string::npos && !value.empty() && value.front() != '{' &&
               value.front() != ' ' && value.back() != ' ';
  if (plain) return value;
  return AppError::message("the " + std::string(what) +
                           " holds characters that the ODBC driver cannot receive");
}

// Registers the statement so that cancel_sql can reach it, for as long as it runs.
class CurrentStatement {
 public:
  // Registered on construction and cleared on every way out of the scope, so cancel_sql sees a
  // handle only while it is in use.
  CurrentStatement(SqlLink& link, SQLHSTMT h) : link_(link) {
    std::lock_guard lock(link_.current_mutex_);
    link_.current_ = h;
  }
  ~CurrentStatement() {
    std::lock_guard lock(link_.current_mutex_);
    link_.current_ = nullptr;
  }

 private:
  SqlLink& link_;
};

// Reads the column in chunks of 2048 units; SQL_SUCCESS_WITH_INFO means the value was cut and more
// remains. indicator holds the bytes still left, or SQL_NO_TOTAL, and a full chunk carries 2047
// units plus the terminator. Example: 3000 units come as 2047 (indicator 6000), then 953
// (indicator 1906, SQL_SUCCESS).
Result<std::string> read_text(SQLHSTMT stmt, SQLUSMALLINT column, bool& is_null) {
  std::string out;
  SQLWCHAR buffer[2048];
  for (;;) {
    SQLLEN indicator = 0;
    SQLRETURN rc = SQLGetData(stmt, column, SQL_C_WCHAR, buffer, sizeof buffer, &indicator);
    if (rc == SQL_NO_DATA) break;
    if (!succeeded(rc)) return AppError::database(diagnostics(SQL_HANDLE_STMT, stmt));
    // is_null tells a NULL apart from an empty text.
    if (indicator == SQL_NULL_DATA) {
      is_null = true;
      return out;
    }
    std::size_t units = std::size(buffer) - 1;
    if (indicator != SQL_NO_TOTAL && static_cast<std::size_t>(indicator) < sizeof buffer) {
      units = static_cast<std::size_t>(indicator) / sizeof(SQLWCHAR);
    }
    append_utf8(out, buffer, units);
    if (rc == SQL_SUCCESS) break;
  }
  return out;
}

// Text goes through read_text, since it may need several calls. Every other kind is read once into
// a fixed-size value, and a NULL indicator empties the cell afterwards. DateTime keeps whole
// seconds; the timestamp's fraction is not carried.
Result<SqlCell> read_cell(SQLHSTMT stmt, SQLUSMALLINT column, SqlColumnKind kind) {
  SQLLEN indicator = 0;
  SQLRETURN rc = SQL_SUCCESS;
  SqlCell cell;
  switch (kind) {
    case SqlColumnKind::Null:
      return SqlCell{};
    case SqlColumnKind::Text: {
      bool is_null = false;
      auto text = read_text(stmt, column, is_null);
      if (!text.ok()) return std::move(text).error();
      if (is_null) return SqlCell{};
      return SqlCell{std::move(text).value()};
    }
    case SqlColumnKind::Integer: {
      SQLBIGINT v = 0;
      rc = SQLGetData(stmt, column, SQL_C_SBIGINT, &v, sizeof v, &indicator);
      cell = static_cast<std::int64_t>(v);
      break;
    }
    case SqlColumnKind::Float: {
      double v = 0;
      rc = SQLGetData(stmt, column, SQL_C_DOUBLE, &v, sizeof v, &indicator);
      cell = v;
      break;
    }
    case SqlColumnKind::DateTime: {
      SQL_TIMESTAMP_STRUCT v{};
      rc = SQLGetData(stmt, column, SQL_C_TYPE_TIMESTAMP, &v, sizeof v, &indicator);
      cell = SqlDateTime{v.year, v.month, v.day, v.hour, v.minute, v.second};
      break;
    }
    case SqlColumnKind::Date: {
      SQL_DATE_STRUCT v{};
      rc = SQLGetData(stmt, column, SQL_C_TYPE_DATE, &v, sizeof v, &indicator);
      cell = SqlDate{v.year, v.month, v.day};
      break;
    }
    case SqlColumnKind::Bit: {
      unsigned char v = 0;
      rc = SQLGetData(stmt, column, SQL_C_BIT, &v, sizeof v, &indicator);
      cell = v != 0;
      break;
    }
  }
  if (!succeeded(rc)) return AppError::database(diagnostics(SQL_HANDLE_STMT, stmt));
  if (indicator == SQL_NULL_DATA) return SqlCell{};
  return cell;
}

Status bind_params(SQLHSTMT stmt, const std::vector<std::size_t>& order, SqlParams& params,
                   std::vector<BoundParam>& bound) {
  // Sized once before any binding, so the addresses handed to the driver do not move while later
  // entries are filled.
  bound.resize(order.size());
  for (std::size_t k = 0; k < order.size(); ++k) {
    // order holds 1-based parameter numbers, one per marker in text order. Example: order {2, 1}
    // binds params[1] at marker 1 and params[0] at marker 2. A number past the end of params is an
    // error before anything runs.
    if (order[k] > params.size()) {
      return AppError::database("no value for parameter @P" + std::to_string(order[k]));
    }
    BoundParam& b = bound[k];
    const SqlParam& p = params[order[k] - 1];
    auto number = static_cast<SQLUSMALLINT>(k + 1);
    SQLRETURN rc = SQL_SUCCESS;
    // A null text is bound with no buffer and the null indicator.
    if (std::holds_alternative<SqlNullText>(p)) {
      b.indicator = SQL_NULL_DATA;
      rc = SQLBindParameter(stmt, number, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR, 1, 0, nullptr,
                            0, &b.indicator);
    } else if (auto* s = std::get_if<std::string>(&p)) {
      b.text = to_utf16(*s);
      // The indicator is the length in bytes. Example: "abc" is 3 units, indicator 6, WVARCHAR of
      // size 3; an empty text gets column size 1 with indicator 0.
      b.indicator = static_cast<SQLLEN>(b.text.size() * sizeof(char16_t));
      // Over 4000 units the text goes as WLONGVARCHAR, avoiding the cut noted at kMaxShortText.
      SQLSMALLINT type = b.text.size() > kMaxShortText ? SQL_WLONGVARCHAR : SQL_WVARCHAR;
      rc = SQLBindParameter(stmt, number, SQL_PARAM_INPUT, SQL_C_WCHAR, type,
                            std::max<SQLULEN>(1, b.text.size()), 0, b.text.data(), b.indicator,
                            &b.indicator);
    } else if (auto* flag = std::get_if<bool>(&p)) {
      b.bit = *flag ? 1 : 0;
      rc = SQLBindParameter(stmt, number, SQL_PARAM_INPUT, SQL_C_BIT, SQL_BIT, 1, 0, &b.bit, 0,
                            &b.indicator);
    } else if (auto* i = std::get_if<std::int64_t>(&p)) {
      b.integer = *i;
      rc = SQLBindParameter(stmt, number, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 19, 0,
                            &b.integer, 0, &b.indicator);
    } else if (auto* i32 = std::get_if<std::int32_t>(&p)) {
      b.integer32 = *i32;
      rc = SQLBindParameter(stmt, number, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 10, 0,
                            &b.integer32, 0, &b.indicator);
    } else {
      b.real = std::get<double>(p);
      rc = SQLBindParameter(stmt, number, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 15, 0, &b.real,
                            0, &b.indicator);
    }
    if (!succeeded(rc)) return AppError::database(diagnostics(SQL_HANDLE_STMT, stmt));
  }
  return ok_status();
}

// The binding a value needs in a prepared statement's slot.
void prepared_binding(const SqlParam& p, PreparedSlot& want) {
  // Fills only the binding fields and, for a text, its UTF-16 value. Every short text and a null
  // text share WVARCHAR of 4000, so switching between them keeps the binding. A long text is sized
  // to its own length, so a long text of another length binds again. Example: "abc" then "abcdef"
  // keep one binding, while a 5000-unit text needs a new one.
  if (std::holds_alternative<SqlNullText>(p)) {
    want.c_type = SQL_C_WCHAR;
    want.sql_type = SQL_WVARCHAR;
    want.column_size = kMaxShortText;
  } else if (auto* s = std::get_if<std::string>(&p)) {
    want.c_type = SQL_C_WCHAR;
    want.text = to_utf16(*s);
    const bool is_long = want.text.size() > kMaxShortText;
    want.sql_type = is_long ? SQL_WLONGVARCHAR : SQL_WVARCHAR;
    want.column_size = is_long ? want.text.size() : kMaxShortText;
  } else if (std::holds_alternative<bool>(p)) {
    want.c_type = SQL_C_BIT;
    want.sql_type = SQL_BIT;
    want.column_size = 1;
  } else if (std::holds_alternative<std::int64_t>(p)) {
    want.c_type = SQL_C_SBIGINT;
    want.sql_type = SQL_BIGINT;
    want.column_size = 19;
  } else if (std::holds_alternative<std::int32_t>(p)) {
    want.c_type = SQL_C_SLONG;
    want.sql_type = SQL_INTEGER;
    want.column_size = 10;
  } else {
    want.c_type = SQL_C_DOUBLE;
    want.sql_type = SQL_DOUBLE;
    want.column_size = 15;
  }
}

// Puts the values into the statement's slots, binding again only the slots whose binding
// changes.
Status bind_prepared(PreparedStatement& prepared, const SqlParams& params) {
  // The order is fixed for a prepared statement, so after the first call the resize changes
  // nothing and each slot's buffers keep the addresses the driver was given.
  const auto& order = prepared.marked.order;
  prepared.slots.resize(order.size());
  for (std::size_t k = 0; k < order.size(); ++k) {
    if (order[k] > params.size()) {
      return AppError::database("no value for parameter @P" + std::to_string(order[k]));
    }
    const SqlParam& p = params[order[k] - 1];
    PreparedSlot want;
    prepared_binding(p, want);
    PreparedSlot& slot = prepared.slots[k];
    const bool same = slot.bound && slot.c_type == want.c_type && slot.sql_type == want.sql_type &&
                      slot.column_size == want.column_size;
    // A changed binding gets a fresh zero-filled buffer of column_size units for a text, or none
    // otherwise, and is bound again below.
    if (!same) {
      slot.bound = false;
      slot.c_type = want.c_type;
      slot.sql_type = want.sql_type;
      slot.column_size = want.column_size;
      slot.text.assign(slot.c_type == SQL_C_WCHAR ? slot.column_size : 0, u'\0');
    }
    SQLPOINTER value = nullptr;
    SQLLEN buffer_length = 0;
    slot.indicator = 0;
    if (std::holds_alternative<SqlNullText>(p)) {
      slot.indicator = SQL_NULL_DATA;
      value = slot.text.data();
      buffer_length = static_cast<SQLLEN>(slot.text.size() * sizeof(char16_t));
    } else if (std::holds_alternative<std::string>(p)) {
      // Always fits: a short text has at most 4000 units, and a long one set column_size to its
      // own length.
      std::copy(want.text.begin(), want.text.end(), slot.text.begin());
      slot.indicator = static_cast<SQLLEN>(want.text.size() * sizeof(char16_t));
      value = slot.text.data();
      buffer_length = static_cast<SQLLEN>(slot.text.size() * sizeof(char16_t));
    } else if (auto* flag = std::get_if<bool>(&p)) {
      slot.bit = *flag ? 1 : 0;
      value = &slot.bit;
    } else if (auto* i = std::get_if<std::int64_t>(&p)) {
      slot.integer = *i;
      value = &slot.integer;
    } else if (auto* i32 = std::get_if<std::int32_t>(&p)) {
      slot.integer32 = *i32;
      value = &slot.integer32;
    } else {
      slot.real = std::get<double>(p);
      value = &slot.real;
    }
    // An unchanged slot is not bound again; the driver reads the new value and indicator from the
    // same buffers at SQLExecute.
    if (slot.bound) continue;
    SQLRETURN rc =
        SQLBindParameter(prepared.handle, static_cast<SQLUSMALLINT>(k + 1), SQL_PARAM_INPUT,
                         slot.c_type, slot.sql_type, std::max<SQLULEN>(1, slot.column_size), 0,
                         value, buffer_length, &slot.indicator);
    if (!succeeded(rc)) return AppError::database(diagnostics(SQL_HANDLE_STMT, prepared.handle));
    slot.bound = true;
  }
  return ok_status();
}

// The link's prepared statement of this text, prepared now when it has none; under busy_.
Result<PreparedStatement*> prepared_statement(SqlLink& link, std::string_view statement) {
  // The cache holds at most 8 handles in use order. A hit is moved to the front by splice, which
  // keeps element addresses, and returned.
  auto& cache = link.prepared_;
  for (auto it = cache.begin(); it != cache.end(); ++it) {
    if (it->statement != statement) continue;
    cache.splice(cache.begin(), cache, it);
    return &cache.front();
  }
  // When the cache is full, the least recently used statement at the back is freed to make room.
  if (cache.size() >= kMaxPreparedStatements) {
    SQLFreeHandle(SQL_HANDLE_STMT, cache.back().handle);
    cache.pop_back();
  }
  SQLHSTMT raw = nullptr;
  if (!succeeded(SQLAllocHandle(SQL_HANDLE_STMT, link.dbc_, &raw))) {
    return AppError::database(diagnostics(SQL_HANDLE_DBC, link.dbc_));
  }
  PreparedStatement prepared;
  prepared.statement = std::string(statement);
  prepared.handle = raw;
  prepared.marked = mark_parameters(statement);
  std::u16string text = to_utf16(prepared.marked.text);
  // A statement that fails to prepare is freed and not cached, so the next call tries again.
  if (!succeeded(SQLPrepareW(raw, wide(text), static_cast<SQLINTEGER>(text.size())))) {
    auto failed = AppError::database(diagnostics(SQL_HANDLE_STMT, raw));
    SQLFreeHandle(SQL_HANDLE_STMT, raw);
    return failed;
  }
  cache.push_front(std::move(prepared));
  return &cache.front();
}

// Frees and drops the cache entry of this handle; a handle not in the cache is not touched.
void forget_prepared(SqlLink& link, SQLHSTMT handle) {
  for (auto it = link.prepared_.begin(); it != link.prepared_.end(); ++it) {
    if (it->handle != handle) continue;
    SQLFreeHandle(SQL_HANDLE_STMT, handle);
    link.prepared_.erase(it);
    return;
  }
}

// Hands each row of the executed statement's results to `on_row`; `on_columns` sees each result
// set's description first, and `on_count` the row count of each result without columns.
template <class OnColumns, class OnRow, class OnCount>
Status read_results(SQLHSTMT raw, OnColumns&& on_columns, OnRow&& on_row, OnCount&& on_count) {
  // Walks every result of the executed statement until SQLMoreResults answers SQL_NO_DATA. A
  // result with columns is described first, with names clamped as in diagnostics, then fetched row
  // by row, each cell read by its column's kind. A result without columns yields only its row
  // count, and only if SQLRowCount succeeds. The columns and cells vectors are reused, so a
  // callback must not keep references to them past its call.
  SQLRETURN rc = SQL_SUCCESS;
  std::vector<SqlColumn> columns;
  std::vector<SqlCell> cells;
  for (;;) {
    SQLSMALLINT count = 0;
    if (!succeeded(SQLNumResultCols(raw, &count))) {
      return AppError::database(diagnostics(SQL_HANDLE_STMT, raw));
    }
    if (count > 0) {
      columns.assign(static_cast<std::size_t>(count), SqlColumn{});
      for (SQLSMALLINT c = 1; c <= count; ++c) {
        SQLWCHAR name[512];
        SQLSMALLINT name_length = 0, type = 0, digits = 0, nullable = 0;
        SQLULEN size = 0;
        if (!succeeded(SQLDescribeColW(raw, static_cast<SQLUSMALLINT>(c), name,
                                       static_cast<SQLSMALLINT>(std::size(name)), &name_length,
                                       &type, &size, &digits, &nullable))) {
          return AppError::database(diagnostics(SQL_HANDLE_STMT, raw));
        }
        auto& column = columns[static_cast<std::size_t>(c - 1)];
        append_utf8(
            column.name, name,
            std::min<std::size_t>(static_cast<std::size_t>(name_length), std::size(name) - 1));
        column.kind = column_kind(type);
      }
      on_columns(columns);
      for (;;) {
        rc = SQLFetch(raw);
        if (rc == SQL_NO_DATA) break;
        if (!succeeded(rc)) return AppError::database(diagnostics(SQL_HANDLE_STMT, raw));
        cells.clear();
        for (std::size_t c = 0; c < columns.size(); ++c) {
          auto cell = read_cell(raw, static_cast<SQLUSMALLINT>(c + 1), columns[c].kind);
          if (!cell.ok()) return std::move(cell).error();
          cells.push_back(std::move(cell).value());
        }
        on_row(columns, cells);
      }
    } else {
      SQLLEN affected = -1;
      if (succeeded(SQLRowCount(raw, &affected))) on_count(affected);
    }
    rc = SQLMoreResults(raw);
    if (rc == SQL_NO_DATA) break;
    if (!succeeded(rc)) return AppError::database(diagnostics(SQL_HANDLE_STMT, raw));
  }
  return ok_status();
}

// Runs the statement and hands its results to read_results' callbacks.
template <class OnColumns, class OnRow, class OnCount>
Status run_statement(SqlLink& link, std::string_view statement, SqlParams params,
                     OnColumns&& on_columns, OnRow&& on_row, OnCount&& on_count) {
  // With try_to_lock, when a cancelled statement still holds busy_ while it drains, this fails at
  // once instead of waiting behind it.
  std::unique_lock busy(link.busy_, std::try_to_lock);
  if (!busy.owns_lock()) {
    return AppError::database("the connection is still busy with a cancelled statement");
  }
  SQLHSTMT raw = nullptr;
  if (!succeeded(SQLAllocHandle(SQL_HANDLE_STMT, link.dbc_, &raw))) {
    return AppError::database(diagnostics(SQL_HANDLE_DBC, link.dbc_));
  }
  Statement stmt(raw);
  // Declared after stmt, so it is destroyed first and the handle leaves current_ before it is
  // freed; cancel_sql can never reach a freed handle.
  CurrentStatement current(link, raw);

  std::u16string text;
  // bound lives until the function returns, past SQLExecDirectW, since the driver reads the values
  // through its pointers.
  std::vector<BoundParam> bound;
  // Without parameters the text goes to the driver untouched, with no marking.
  if (params.empty()) {
    text = to_utf16(statement);
  } else {
    MarkedStatement marked = mark_parameters(statement);
    text = to_utf16(marked.text);
    BRYL_TRY_STATUS(bind_params(raw, marked.order, params, bound));
  }
  SQLRETURN rc = SQLExecDirectW(raw, wide(text), static_cast<SQLINTEGER>(text.size()));
  // SQL_NO_DATA from execute is accepted, since a searched UPDATE or DELETE that touches no rows
  // answers it.
  if (!succeeded(rc) && rc != SQL_NO_DATA) {
    return AppError::database(diagnostics(SQL_HANDLE_STMT, raw));
  }
  return read_results(raw, on_columns, on_row, on_count);
}

// The same with the link's prepared statement of this text. A statement that failed is dropped,
// so that the next execution starts from a fresh handle.
template <class OnColumns, class OnRow, class OnCount>
Status run_prepared_statement(SqlLink& link, std::string_view statement, const SqlParams& params,
                              OnColumns&& on_columns, OnRow&& on_row, OnCount&& on_count) {
  // Same busy rule as run_statement. The handle's registration ends before forget_prepared frees
  // it, for the same reason as there.
  std::unique_lock busy(link.busy_, std::try_to_lock);
  if (!busy.owns_lock()) {
    return AppError::database("the connection is still busy with a cancelled statement");
  }
  BRYL_TRY(prepared, prepared_statement(link, statement));
  const SQLHSTMT raw = prepared->handle;
  Status status = bind_prepared(*prepared, params);
  if (status.ok()) {
    CurrentStatement current(link, raw);
    SQLRETURN rc = SQLExecute(raw);
    if (!succeeded(rc) && rc != SQL_NO_DATA) {
      status = AppError::database(diagnostics(SQL_HANDLE_STMT, raw));
    } else {
      status = read_results(raw, on_columns, on_row, on_count);
    }
  }
  // A failure at binding, executing or reading drops the cached statement; a failure of
  // prepared_statement itself never cached anything.
  if (!status.ok()) forget_prepared(link, raw);
  return status;
}

}  // namespace

SqlConnection::~SqlConnection() {
  // When a closer is set, the link goes to it; otherwise link_ is released with the object.
  if (closer_) closer_->close(std::move(link_));
}

// User, password and database pass through odbc_value; the server section is inserted as it
// stands.
Result<std::string> sql_connection_text(const SqlLoginDetail& login) {
  BRYL_TRY(user, odbc_value("user name", login.user));
  BRYL_TRY(pass, odbc_value("password", login.pass));
  BRYL_TRY(database, odbc_value("database name", login.database));
  return std::string("DRIVER={") + platform::sql_driver_name() + "};Servername=" + login.section +
         ";UID=" + user + ";PWD=" + pass + ";Database=" + database + ";";
}

Result<std::shared_ptr<SqlLink>> open_sql_link(const SqlLoginDetail& login,
                                               int login_timeout_seconds) {
  BRYL_TRY(text, sql_connection_text(login));
  auto link = std::make_shared<SqlLink>();
  // Each failure returns early and the link's destructor frees whatever handles were allocated,
  // which is why a failed allocation resets its handle to null.
  if (!succeeded(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &link->env_))) {
    link->env_ = nullptr;
    return AppError::message("the ODBC driver manager cannot be started");
  }
  // The ODBC version has to be set on the environment before a connection handle is allocated from
  // it.
  SQLSetEnvAttr(link->env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  if (!succeeded(SQLAllocHandle(SQL_HANDLE_DBC, link->env_, &link->dbc_))) {
    link->dbc_ = nullptr;
    return AppError::message(diagnostics(SQL_HANDLE_ENV, link->env_));
  }
  // The login timeout is set before connecting, where it applies.
  SQLSetConnectAttr(link->dbc_, SQL_ATTR_LOGIN_TIMEOUT,
                    reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(login_timeout_seconds)), 0);
  std::u16string wide_text = to_utf16(text);
  SQLRETURN rc = SQLDriverConnectW(link->dbc_, nullptr, wide(wide_text),
                                   static_cast<SQLSMALLINT>(wide_text.size()), nullptr, 0, nullptr,
                                   SQL_DRIVER_NOPROMPT);
  // The text holds the password: wipe our copies.
  std::fill(text.begin(), text.end(), '\0');
  std::fill(wide_text.begin(), wide_text.end(), u'\0');
  // On failure the link is dropped, and its destructor skips SQLDisconnect because connected_ is
  // still false.
  if (!succeeded(rc)) return AppError::message(diagnostics(SQL_HANDLE_DBC, link->dbc_));
  link->connected_ = true;
  return link;
}

// Every row of every result set becomes one JSON row, in order; columns and counts are ignored.
Result<JsonRows> run_sql_rows(SqlLink& link, std::string_view statement, SqlParams params) {
  JsonRows rows;
  auto status = run_statement(
      link, statement, std::move(params), [](const std::vector<SqlColumn>&) {},
      [&rows](const std::vector<SqlColumn>& columns, std::vector<SqlCell>& cells) {
        rows.push_back(row_to_json(columns, cells));
      },
      [](SQLLEN) {});
  if (!status.ok()) return std::move(status).error();
  return rows;
}

// The same, executed through the link's cache of prepared statements.
Result<JsonRows> run_prepared_sql_rows(SqlLink& link, std::string_view statement,
                                       const SqlParams& params) {
  JsonRows rows;
  auto status = run_prepared_statement(
      link, statement, params, [](const std::vector<SqlColumn>&) {},
      [&rows](const std::vector<SqlColumn>& columns, std::vector<SqlCell>& cells) {
        rows.push_back(row_to_json(columns, cells));
      },
      [](SQLLEN) {});
  if (!status.ok()) return std::move(status).error();
  return rows;
}

// Runs a statement without parameters and reads every result through to the end, keeping nothing.
Status run_sql_discard(SqlLink& link, std::string_view statement) {
  return run_statement(
      link, statement, {}, [](const std::vector<SqlColumn>&) {},
      [](const std::vector<SqlColumn>&, std::vector<SqlCell>&) {}, [](SQLLEN) {});
}

// Example: a batch that updates 3 rows and then deletes none answers 3; result sets with columns
// add nothing.
Result<std::int64_t> run_sql_count(SqlLink& link, std::string_view statement, SqlParams params) {
  std::int64_t total = 0;
  auto status = run_statement(
      link, statement, std::move(params), [](const std::vector<SqlColumn>&) {},
      [](const std::vector<SqlColumn>&, std::vector<SqlCell>&) {},
      [&total](SQLLEN affected) {
        // The driver reports -1 where no count applies.
        if (affected > 0) total += static_cast<std::int64_t>(affected);
      });
  if (!status.ok()) return std::move(status).error();
  return total;
}

// Runs under current_mutex_, so the running thread cannot clear and free the handle in the middle
// of the cancel. With no statement running, it does nothing.
void cancel_sql(SqlLink& link) {
  std::lock_guard lock(link.current_mutex_);
  if (link.current_) SQLCancel(link.current_);
}

}  // namespace bryl
