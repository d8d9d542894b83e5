/*
 * Finds, names, reads and writes the record CSV files. The listings gather files from month
 * folders of the active records folder, then add local files not already present; for one date
 * they can add the shared folder's files too. parse_record_file_name and find_record_by_batch read
 * dates and batches from file names and contents. Writers come in locked and unlocked forms: the
 * unlocked ones replace the target through a temporary file, and their callers take
 * lock_file_path, lock_record_file_for_write or lock_shared_file first. Appends are written in one
 * go and cut back to the old size when a write stops part-way.
 */
#include "services/records/record_files.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <fstream>
#include <sstream>

#include "lib/text.h"
#include "platform/files.h"
#include "platform/os_error_text.h"
#include "services/files/atomic_file.h"
#include "services/files/file_bytes.h"
#include "services/records/internal/record_writes_unlocked.h"

namespace bryl {

namespace fs = std::filesystem;
using record_csv::Row;
using record_csv::Table;

namespace {

// Column names in the order of BarcodeRecord's fields; read_barcode_records maps each one to its
// position in a file's header.
const std::array<const char*, 6> kBarcodeNames = {"Batch no.", "2D Barcode", "Matrix ID",
                                                  "Scan Time", "Result",     "Flag"};

std::optional<std::string> entry_name(const fs::directory_entry& entry) {
  std::string name = entry.path().filename().string();
  // Names that are not valid UTF-8 are left out of every listing.
  if (!is_valid_utf8(name)) return std::nullopt;
  return name;
}

void add_files_in(const fs::path& folder, const std::function<bool(const std::string&)>& keep,
                  Paths& out) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec), end;
  // An unreadable folder adds nothing. An error part-way through ends the listing with what was
  // found so far.
  if (ec) return;
  for (; it != end; it.increment(ec)) {
    if (ec) break;
    auto name = entry_name(*it);
    if (name && keep(*name)) out.push_back(it->path());
  }
}

void sort_paths(Paths& paths) {
  // Sorted by full path, so Record_YYYY_MM_DD names within one folder come in date order.
  std::sort(paths.begin(), paths.end());
}

std::string month_text(const RecordDate& date) {
  // The first seven characters of the dash form name the month folder, YYYY-MM.
  return format_record_date(date, '-').substr(0, 7);
}

// Lists the active folder first, then appends local files not already listed. When both folders
// are the same, the local list is skipped. A failing active folder still leaves the local files.
Paths active_plus_local(const std::function<Result<fs::path>()>& active_folder,
                        const std::function<Result<fs::path>()>& local_folder,
                        const std::function<Paths(const fs::path&)>& list) {
  Paths out;
  if (auto active = active_folder(); active.ok()) out = list(*active);
  auto local = local_folder();
  if (!local.ok()) return out;
  if (auto active = active_folder(); active.ok() && same_folder(*active, *local)) return out;
  for (auto& p : list(*local)) {
    if (std::find(out.begin(), out.end(), p) == out.end()) out.push_back(p);
  }
  return out;
}

// Always accepts one leading '+', and a '-' only when allow_minus is set. The sign test after
// from_chars rejects a second sign, as in "+-5". It also rejects "-3" when allow_minus is false,
// because from_chars reads the minus itself. Values outside Int, or outside long long, give
// nullopt.
template <class Int>
std::optional<Int> parse_number(std::string_view s, bool allow_minus) {
  if (s.empty()) return std::nullopt;
  bool negative = false;
  if (s[0] == '+') {
    s.remove_prefix(1);
  } else if (s[0] == '-' && allow_minus) {
    negative = true;
    s.remove_prefix(1);
  }
  if (s.empty()) return std::nullopt;
  long long v = 0;
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || ptr != s.data() + s.size() || s[0] == '-' || s[0] == '+') {
    return std::nullopt;
  }
  if (negative) v = -v;
  if (v < static_cast<long long>(std::numeric_limits<Int>::min()) ||
      v > static_cast<long long>(std::numeric_limits<Int>::max())) {
    return std::nullopt;
  }
  return static_cast<Int>(v);
}

std::string unequal_lengths(std::size_t found, std::size_t expected) {
  return "found record with " + std::to_string(found) + " fields, but the previous record has " +
         std::to_string(expected) + " fields";
}

}  // namespace

const Row& barcode_record_header() {
  // Built once on first use and shared by every caller.
  static const Row header(kBarcodeNames.begin(), kBarcodeNames.end());
  return header;
}

Row barcode_record_row(const BarcodeRecord& r) {
  return {r.batch_no, r.barcode_2d, r.matrix_id, r.scan_time, r.result, r.flag};
}

Result<BarcodeRecord> barcode_record_from_fields(const Row& fields) {
  // Fields past the sixth are ignored, while fewer than six fail.
  if (fields.size() < kBarcodeNames.size()) {
    return AppError::csv("invalid length " + std::to_string(fields.size()) +
                         ", expected struct BarcodeRecord with 6 elements");
  }
  return BarcodeRecord{fields[0], fields[1], fields[2], fields[3], fields[4], fields[5]};
}

// Each of the six names must appear exactly once in the header, in any order. column[k] holds its
// position.
Result<std::vector<BarcodeRecord>> read_barcode_records(const Table& table) {
  std::array<std::size_t, 6> column{};
  for (std::size_t k = 0; k < kBarcodeNames.size(); ++k) {
    bool found = false;
    for (std::size_t c = 0; c < table.header.size(); ++c) {
      if (table.header[c] != kBarcodeNames[k]) continue;
      if (found) return AppError::csv(std::string("duplicate field `") + kBarcodeNames[k] + "`");
      found = true;
      column[k] = c;
    }
    if (!found) return AppError::csv(std::string("missing field `") + kBarcodeNames[k] + "`");
  }
  std::vector<BarcodeRecord> out;
  out.reserve(table.rows.size());
  for (const auto& row : table.rows) {
    Row ordered;
    // Cells a short row lacks become empty strings, so `ordered` always has six fields and the
    // dereference below cannot meet an error.
    for (std::size_t c : column) ordered.push_back(c < row.size() ? row[c] : std::string());
    out.push_back(*barcode_record_from_fields(ordered));
  }
  return out;
}

Paths list_record_files_in_folder(const fs::path& records_folder, const RecordDate& date) {
  // A name with more after the date, such as Record_YYYY_MM_DD_2.csv, matches as well.
  const std::string prefix = "Record_" + format_record_date(date, '_');
  Paths out;
  add_files_in(
      records_folder / month_text(date),
      [&](const std::string& n) { return n.starts_with(prefix) && n.ends_with(".csv"); }, out);
  sort_paths(out);
  return out;
}

// Looks two levels deep: each subfolder of records_folder, and the Record_*.csv entries directly
// in it. Unreadable subfolders are skipped.
Paths list_month_record_files(const fs::path& records_folder) {
  Paths out;
  std::error_code ec;
  fs::directory_iterator it(records_folder, ec), end;
  if (ec) return out;
  for (; it != end; it.increment(ec)) {
    if (ec) break;
    std::error_code kind_ec;
    if (!it->is_directory(kind_ec) || kind_ec) continue;
    std::error_code sub_ec;
    fs::directory_iterator sub(it->path(), sub_ec);
    if (sub_ec) continue;
    for (; sub != end; sub.increment(sub_ec)) {
      if (sub_ec) break;
      std::error_code file_ec;
      // An entry whose kind cannot be read counts as not a directory and is judged by its name.
      if (sub->is_directory(file_ec)) continue;
      auto name = entry_name(*sub);
      if (name && name->starts_with("Record_") && name->ends_with(".csv")) {
        out.push_back(sub->path());
      }
    }
  }
  sort_paths(out);
  return out;
}

Paths list_record_files_for_date(const RecordDate& date) {
  return active_plus_local(operation_records_folder, local_operation_records_folder,
                           [&](const fs::path& f) { return list_record_files_in_folder(f, date); });
}

Paths list_record_files_for_date_with_share(const RecordDate& date) {
  Paths out = list_record_files_for_date(date);
  auto config = load_records_path_config();
  const std::string shared = config.ok() ? trim_unicode(config->shared_path) : std::string();
  // The shared folder is added only when the config loads, its trimmed path is non-empty and
  // shared_path_problem reports nothing.
  if (shared.empty() || shared_path_problem(clean_shared_path(shared))) return out;
  std::vector<std::string> keys;
  for (const auto& p : out) keys.push_back(path_compare_key(p));
  for (auto& p :
       list_record_files_in_folder(folder_of_text(shared) / kOperationRecordsFolder, date)) {
    std::string key = path_compare_key(p);
    // Paths are compared by path_compare_key, so a file already listed from the active or local
    // folder is not listed again.
    if (std::find(keys.begin(), keys.end(), key) == keys.end()) {
      keys.push_back(key);
      out.push_back(p);
    }
  }
  return out;
}

Paths list_operation_record_files() {
  return active_plus_local(operation_records_folder, local_operation_records_folder,
                           list_month_record_files);
}

Paths list_barcode_record_files() {
  return active_plus_local(barcode_records_folder, local_barcode_records_folder,
                           list_month_record_files);
}

Result<RecordDate> parse_record_file_name(std::string_view name) {
  const auto format_error = [] {
    return AppError::message("Filename format must be Record_YYYY_MM_DD.csv");
  };
  std::string_view rest = name;
  if (rest.ends_with(".csv")) rest.remove_suffix(4);
  // The ".csv" suffix is optional; a name without it is parsed as it stands.
  if (name.size() < 4 || rest.size() < 7 || !rest.starts_with("Record_")) return format_error();
  rest.remove_prefix(7);
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    std::size_t pos = rest.find('_', start);
    // Splits the rest at each '_'. Parts after the day are ignored, so Record_YYYY_MM_DD_2.csv
    // reads the same date as Record_YYYY_MM_DD.csv.
    parts.push_back(rest.substr(start, pos == std::string_view::npos ? rest.npos : pos - start));
    if (pos == std::string_view::npos) break;
    start = pos + 1;
  }
  auto year = parts.size() > 0 ? parse_number<int>(parts[0], true) : std::nullopt;
  if (!year) return AppError::message("Invalid year in filename");
  auto month = parts.size() > 1 ? parse_number<unsigned>(parts[1], false) : std::nullopt;
  if (!month) return AppError::message("Invalid month in filename");
  auto day = parts.size() > 2 ? parse_number<unsigned>(parts[2], false) : std::nullopt;
  if (!day) return AppError::message("Invalid day in filename");
  // The numbers are bounded before the chrono types are built. date.ok() then rejects days the
  // month lacks, such as day 31 of month 4.
  if (*year < -32767 || *year > 32767 || *month > 12 || *day > 31) {
    return AppError::message("Invalid date in filename");
  }
  RecordDate date{std::chrono::year(*year), std::chrono::month(*month), std::chrono::day(*day)};
  if (!date.ok()) return AppError::message("Invalid date in filename");
  return date;
}

Result<std::pair<fs::path, std::string>> find_record_by_batch(std::string_view file_name,
                                                              std::string_view batch_number) {
  BRYL_TRY(date, parse_record_file_name(file_name));
  // The day before the file's date is searched as well as the date itself.
  const RecordDate days[] = {date, RecordDate{std::chrono::sys_days(date) - std::chrono::days(1)}};
  for (const auto& day : days) {
    for (const auto& path : list_record_files_for_date(day)) {
      // Read as every reader here reads, so the search never blocks another station's save.
      auto bytes = try_read_file_bytes(path);
      // Files that cannot be read, decoded or parsed are skipped rather than failing the search.
      if (!std::holds_alternative<std::string>(bytes)) continue;
      auto text = record_csv::decode_record_bytes(std::get<std::string>(bytes));
      if (!text.ok()) continue;
      auto rows = record_csv::parse_rows(*text, {.trim = true});
      if (rows.empty() || rows[0].error) continue;
      const auto& header = rows[0].fields;
      auto column = std::find(header.begin(), header.end(), "Batch Number");
      if (column == header.end()) continue;
      const auto index = static_cast<std::size_t>(column - header.begin());
      for (std::size_t r = 1; r < rows.size(); ++r) {
        if (rows[r].error) continue;
        // Cells are compared in their unwrapped form, so a cell written in the spreadsheet text
        // form matches its plain batch number.
        if (record_csv::unwrap_excel_text(rows[r].fields[index]) == batch_number) {
          std::string own = path.filename().string();
          // Answers the found file's own name when it is valid UTF-8, and otherwise the name that
          // was asked for.
          return std::pair{path, is_valid_utf8(own) ? own : std::string(file_name)};
        }
      }
    }
  }
  return AppError::message(kRecordNotOnThisPc);
}

Result<std::size_t> record_column_index(const Row& header, std::string_view name) {
  for (std::size_t i = 0; i < header.size(); ++i) {
    // The first column with the name wins when a header repeats it.
    if (header[i] == name) return i;
  }
  return AppError::message("Column '" + std::string(name) + "' not found");
}

Row excel_text_row(const Row& row) {
  Row out;
  out.reserve(row.size());
  for (const auto& cell : row) {
    // Empty cells and cells already starting with =" are kept as they are, so running the row
    // through twice changes nothing.
    if (cell.empty() || (cell.size() >= 2 && cell.starts_with("=\""))) {
      out.push_back(cell);
    } else {
      out.push_back(record_csv::excel_text(cell));
    }
  }
  return out;
}

Result<Table> read_record_file(const fs::path& path, record_csv::ParseOptions options) {
  BRYL_TRY(bytes, read_file_bytes(path));
  BRYL_TRY(text, record_csv::decode_record_bytes(bytes));
  return record_csv::parse_table(text, options);
}

Status rewrite_record_file_unlocked(const fs::path& path, const Row& header,
                                    const std::vector<Row>& rows,
                                    const std::function<Status(std::size_t)>& before_row) {
  // Every row is checked against the header's width before anything is written, so a mismatch
  // leaves the file untouched.
  for (const auto& row : rows) {
    if (row.size() != header.size()) {
      return AppError::csv(unequal_lengths(row.size(), header.size()));
    }
  }
  return replace_file(path, [&](FileSink& sink) -> Status {
    std::string chunk = record_csv::format_row(header);
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (before_row) {
        // What was gathered so far reaches the temporary file before the injected failure.
        BRYL_TRY_STATUS(sink.write(chunk));
        chunk.clear();
        BRYL_TRY_STATUS(before_row(i));
      }
      chunk += record_csv::format_row(excel_text_row(rows[i]));
      // Rows gather in memory and go out once the chunk holds 64 KiB or more, so rows of 1 KiB are
      // written about 64 at a time.
      if (chunk.size() >= (1u << 16)) {
        BRYL_TRY_STATUS(sink.write(chunk));
        chunk.clear();
      }
    }
    return sink.write(chunk);
  });
}

Status rewrite_record_file(const fs::path& path, const Row& header, const std::vector<Row>& rows) {
  // The lock lives until the return, so the whole rewrite runs under it.
  auto lock = lock_file_path(path);
  return rewrite_record_file_unlocked(path, header, rows);
}

// Unlike the rewrite, cells are written as given, not turned into spreadsheet text, and rows are
// not checked against the header's width.
Status write_record_rows(FileSink& sink, const Row& header, const std::vector<Row>& rows) {
  std::string chunk = record_csv::format_row(header);
  for (const auto& row : rows) {
    chunk += record_csv::format_row(row);
    if (chunk.size() >= (1u << 16)) {
      BRYL_TRY_STATUS(sink.write(chunk));
      chunk.clear();
    }
  }
  return sink.write(chunk);
}

std::optional<ReplaceFailure> try_write_record_file_unlocked(const fs::path& path,
                                                             const Row& header,
                                                             const std::vector<Row>& rows) {
  return try_replace_file(path,
                          [&](FileSink& sink) { return write_record_rows(sink, header, rows); });
}

Status write_record_file_unlocked(const fs::path& path, const Row& header,
                                  const std::vector<Row>& rows) {
  if (auto failed = try_write_record_file_unlocked(path, header, rows)) {
    return std::move(failed->error);
  }
  return ok_status();
}

Status write_record_file(const RecordWriteLock& held, const fs::path& file, const Row& header,
                         const std::vector<Row>& rows, const ReplaceFailureText& failure_text) {
  // A program fault, never a state of the files: the write would skip the other writers' locks.
  if (!held.holds(file)) {
    return AppError::message("Record file " + file.string() + " is written without its lock");
  }
  auto failed = try_write_record_file_unlocked(file, header, rows);
  if (!failed) return ok_status();
  // failure_text, when set, turns the failed step into the caller's own message; otherwise the
  // step's own error is answered.
  if (failure_text) return failure_text(std::move(*failed));
  return std::move(failed->error);
}

Status change_record_file(const fs::path& file, record_csv::ParseOptions read_options,
                          const std::function<Status(Table&)>& change) {
  // Lock, read, change and write happen in that order. An error from change returns before the
  // write, so the file stays as it was read.
  BRYL_TRY(lock, lock_record_file_for_write(file));
  BRYL_TRY(table, read_record_file(file, read_options));
  BRYL_TRY_STATUS(change(table));
  return write_record_file(lock, file, table.header, table.rows);
}

Status append_to_record_file(const fs::path& file, const Row& header,
                             const std::vector<Row>& rows) {
  std::optional<ShareFileLock> share;
  // The share lock is kept in `share` until append_record_rows has returned.
  if (is_shared_record_file(file)) {
    BRYL_TRY(taken, lock_shared_file(file));
    share.emplace(std::move(taken));
  }
  // append_record_rows takes this process's lock itself.
  return append_record_rows(file, header, rows);
}

Status modify_record_file(const fs::path& path, const std::function<Status(Table&)>& change) {
  auto lock = lock_file_path(path);
  BRYL_TRY(table, read_record_file(path));
  BRYL_TRY_STATUS(change(table));
  return rewrite_record_file_unlocked(path, table.header, table.rows);
}

Status append_record_rows(const fs::path& path, const Row& header, const std::vector<Row>& rows) {
  auto lock = lock_file_path(path);
  std::string bytes;
  std::error_code ec;
  const auto size = fs::file_size(path, ec);
  // The header is written only when the file is missing, its size cannot be read, or it is empty.
  if (ec || size == 0) {
    bytes = record_csv::format_row(header);
  } else {
    // A file whose last line lacks its line end would glue the first new row onto it.
    std::ifstream in(path, std::ios::binary);
    in.seekg(-1, std::ios::end);
    char last = '\n';
    // A last byte of '\r' also counts as a line end. A failed read of the last byte adds no line
    // end.
    if (in.get(last) && last != '\n' && last != '\r') bytes = "\n";
  }
  for (const auto& row : rows) {
    // A row of the wrong width fails before anything is written.
    if (row.size() != header.size()) {
      return AppError::csv(unequal_lengths(row.size(), header.size()));
    }
    bytes += record_csv::format_row(row);
  }
  bool opened = false;
  if (const int err = platform::append_to_file(path, bytes, opened); err != 0) {
    // `opened` tells a file that could not be opened apart from one that took the bytes only in
    // part.
    if (!opened) return AppError::message("File Error: " + os_error_text(err));
    // A write cut short takes back what it wrote: a half row fails every later read of the file,
    // and one cut inside quotes would swallow the rows appended after it. The locks keep other
    // writers of this file out meanwhile.
    const std::uintmax_t before = ec ? 0 : size;
    std::error_code cut_ec;
    if (fs::file_size(path, cut_ec) > before && !cut_ec) fs::resize_file(path, before, cut_ec);
    return AppError::io(os_error_text(err));
  }
  return ok_status();
}

}  // namespace bryl
