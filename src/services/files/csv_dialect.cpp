/*
 * Turns record-file bytes into text, splits that text into rows of fields, and writes rows and
 * spreadsheet text cells back out. The byte-order mark is dealt with before parsing. Parsing makes
 * one pass over the text with a small quoting state, and only afterwards checks each row's UTF-8
 * and its field count against the first row. parse_table stops at the first row that carries an
 * error.
 */
#include "services/files/csv_dialect.h"

#include "lib/text.h"
#include "lib/text_codec.h"

namespace bryl::record_csv {

namespace {

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

std::string trimmed(const std::string& s) {
  // Valid UTF-8 goes through trim_unicode; otherwise only ASCII white space is cut from both ends,
  // so the bytes of a broken sequence stay where they are.
  if (is_valid_utf8(s)) return trim_unicode(s);
  std::size_t b = 0, e = s.size();
  while (b < e && is_space(s[b])) ++b;
  while (e > b && is_space(s[e - 1])) --e;
  return s.substr(b, e - b);
}

}  // namespace

Result<std::string> decode_record_bytes(std::string_view bytes) {
  // The three-byte UTF-8 mark is only dropped; FF FE marks little-endian and FE FF big-endian
  // UTF-16, hence true for the first and false for the second.
  if (bytes.starts_with("\xEF\xBB\xBF")) return std::string(bytes.substr(3));
  if (bytes.starts_with("\xFF\xFE")) return utf16_bytes_to_utf8(bytes.substr(2), true);
  if (bytes.starts_with("\xFE\xFF")) return utf16_bytes_to_utf8(bytes.substr(2), false);
  return std::string(bytes);
}

std::vector<ParsedRow> parse_rows(std::string_view text, ParseOptions options) {
  std::vector<ParsedRow> rows;
  std::size_t i = 0;
  std::size_t line = 1;
  const std::size_t n = text.size();
  while (i < n) {
    // Empty lines are no rows.
    if (text[i] == '\n' || text[i] == '\r') {
      // A CR directly followed by LF is one line end, so the pair is skipped and the line count
      // grows by one.
      if (text[i] == '\r' && i + 1 < n && text[i + 1] == '\n') ++i;
      ++i;
      ++line;
      continue;
    }
    ParsedRow row;
    row.line = line;
    std::string field;
    bool in_quotes = false;
    bool at_field_start = true;
    bool ended = false;
    while (i < n && !ended) {
      char c = text[i];
      if (in_quotes) {
        if (c == '"') {
          // Inside quotes a doubled quote stands for one, so "a""b" gives a"b.
          if (i + 1 < n && text[i + 1] == '"') {
            field += '"';
            i += 2;
          } else {
            in_quotes = false;
            ++i;
          }
        } else {
          if (c == '\n') ++line;
          // A CR counts as a line only when no LF follows, so a CRLF inside a quoted field adds
          // one line, not two.
          if (c == '\r' && !(i + 1 < n && text[i + 1] == '\n')) ++line;
          field += c;
          ++i;
        }
        continue;
      }
      // A quote opens quoting only as the field's first character; a"b stays a"b.
      if (c == '"' && at_field_start) {
        in_quotes = true;
        at_field_start = false;
        ++i;
        continue;
      }
      // A trailing comma still makes a field: "a," gives "a" and then an empty field pushed after
      // the loop.
      if (c == ',') {
        row.fields.push_back(std::move(field));
        field.clear();
        at_field_start = true;
        ++i;
        continue;
      }
      if (c == '\n' || c == '\r') {
        if (c == '\r' && i + 1 < n && text[i + 1] == '\n') ++i;
        ++i;
        ++line;
        ended = true;
        continue;
      }
      // Quotes after text inside an unquoted field, or after the closing quote, are literal.
      field += c;
      at_field_start = false;
      ++i;
    }
    // The last field is always pushed, so every row has at least one field; an unclosed quote
    // simply runs to the end of the text.
    row.fields.push_back(std::move(field));
    rows.push_back(std::move(row));
  }
  // The header's width is used; empty text gives no rows and no width.
  const std::size_t width = rows.empty() ? 0 : rows.front().fields.size();
  for (std::size_t r = 0; r < rows.size(); ++r) {
    auto& row = rows[r];
    for (std::size_t f = 0; f < row.fields.size(); ++f) {
      // Only the first invalid field is reported, counted from 0.
      if (!is_valid_utf8(row.fields[f])) {
        row.error = "invalid utf-8: invalid UTF-8 in field " + std::to_string(f) + " (line " +
                    std::to_string(row.line) + ")";
        break;
      }
    }
    // The count check is skipped for a row already in error, for the header (r is 0) and when
    // flexible; r in the text counts the header as record 0.
    if (!row.error && !options.flexible && r > 0 && row.fields.size() != width) {
      row.error = "record " + std::to_string(r) + " (line " + std::to_string(row.line) +
                  "): found record with " + std::to_string(row.fields.size()) +
                  " fields, but the header has " + std::to_string(width) + " fields";
    }
    // Trimming comes after the checks and also applies to rows in error.
    if (options.trim) {
      for (auto& f : row.fields) f = trimmed(f);
    }
  }
  return rows;
}

Result<Table> parse_table(std::string_view text, ParseOptions options) {
  auto rows = parse_rows(text, options);
  Table table;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    // Rows after the first error are never looked at; empty text gives an empty header and no
    // rows.
    if (rows[r].error) return AppError::csv(*rows[r].error);
    if (r == 0) {
      table.header = std::move(rows[r].fields);
    } else {
      table.rows.push_back(std::move(rows[r].fields));
    }
  }
  return table;
}

std::string quote_field(std::string_view field) {
  // For example a"b is written as "a""b".
  if (field.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(field);
  std::string out;
  out.reserve(field.size() + 2);
  out += '"';
  for (char c : field) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

std::string format_row(const Row& row) {
  std::string line;
  for (std::size_t i = 0; i < row.size(); ++i) {
    if (i) line += ',';
    line += quote_field(row[i]);
  }
  // A row of one empty field would vanish as an empty line; quote it so it survives a reread.
  if (row.size() == 1 && row[0].empty()) line = "\"\"";
  line += '\n';
  return line;
}

// Empty input gives an empty cell, not ="".
std::string excel_text(std::string_view value) {
  if (value.empty()) return {};
  // A lone inner quote would end the spreadsheet's string early and let the rest of a scanned
  // value be read as a formula; doubled it stays text.
  std::string out = "=\"";
  for (char c : value) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

bool is_excel_text(std::string_view cell) {
  // At least three characters are needed, so ="" holds the empty value while =" alone is left as
  // it is.
  return cell.size() >= 3 && cell.starts_with("=\"") && cell.ends_with('"');
}

std::string undouble_quotes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    out += text[i];
    // Each pair of quotes becomes one; a lone quote is kept.
    if (text[i] == '"' && i + 1 < text.size() && text[i + 1] == '"') ++i;
  }
  return out;
}

std::string unwrap_excel_text(std::string_view cell) {
  if (!is_excel_text(cell)) return std::string(cell);
  // The leading =" and the closing quote are cut, so ="0012" gives 0012.
  return undouble_quotes(cell.substr(2, cell.size() - 3));
}

}  // namespace bryl::record_csv
