// The record-file CSV dialect: comma separated, quotes only where needed, LF line ends and
// UTF-8 without a byte-order mark on write; any usual line end, a UTF-8 mark dropped and UTF-16
// with a mark converted on read. A row with the wrong number of fields is an error of that row.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/result.h"

namespace bryl::record_csv {

using Row = std::vector<std::string>;

// Text of a file's bytes after its byte-order mark has been honoured. Bytes without a mark pass
// unchanged (they may not be valid UTF-8; rows holding such bytes fail when read as text).
// Fails only for UTF-16 that cannot be decoded.
Result<std::string> decode_record_bytes(std::string_view bytes);

// One parsed row, or why it is an error.
struct ParsedRow {
  Row fields;
  std::size_t line = 0;  // line on which the row began, from 1
  std::optional<std::string> error;
};

struct ParseOptions {
  bool trim = false;      // remove white space around every field
  bool flexible = false;  // rows may have more or fewer fields than the header
};

// Every non-empty row of the text; the first is the header. A row whose field count differs
// from the header's, or whose fields are not valid UTF-8, carries its error.
std::vector<ParsedRow> parse_rows(std::string_view text, ParseOptions options = {});

// A whole file read as header and rows: the first row error ends it with "CSV error: {}".
struct Table {
  Row header;
  std::vector<Row> rows;
};
Result<Table> parse_table(std::string_view text, ParseOptions options = {});

// The field as written: quoted only when it holds a comma, a quote, a CR or an LF.
std::string quote_field(std::string_view field);
// The row as one line, LF included.
std::string format_row(const Row& row);

// Spreadsheet text form `="value"`, which keeps leading zeros when a spreadsheet opens the file;
// inner quotes are doubled.
std::string excel_text(std::string_view value);
// The value inside `="value"` for fields of at least three characters of that form, doubled
// quotes made single again.
std::string unwrap_excel_text(std::string_view cell);
std::string undouble_quotes(std::string_view text);
bool is_excel_text(std::string_view cell);

}  // namespace bryl::record_csv
