/*
 * Finds the last End Serial of a part. The database is asked under the client mutex, and a failed
 * query is logged. Without a database answer, record files are scanned from today back through
 * kLastSerialSearchDays days on a thread pool. With a database answer, the files are still scanned
 * for rows flagged "db-off", and their serial wins when it is further on. File parsing tolerates
 * unreadable files and malformed rows by skipping them.
 */
#include "services/steps/last_serial.h"

#include <fstream>
#include <sstream>

#include "lib/text.h"
#include "runtime/blocking.h"
#include "services/db/sql_query.h"
#include "services/db/sql_values.h"
#include "services/files/csv_dialect.h"
#include "services/records/record_files.h"
#include "services/settings/program_log.h"

namespace bryl {

namespace {

namespace fs = std::filesystem;

constexpr const char* kLastSerialKey = "Last Serial no.";

// Open, read or decode failure all give nullopt, so an unreadable file counts as holding no row of
// the part.
std::optional<std::string> read_text_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  if (in.bad()) return std::nullopt;
  auto text = record_csv::decode_record_bytes(buffer.str());
  if (!text.ok()) return std::nullopt;
  return std::move(text).value();
}

// A repeated header name reads the later column.
std::optional<std::size_t> last_column(const record_csv::Row& header, std::string_view name) {
  std::optional<std::size_t> found;
  for (std::size_t c = 0; c < header.size(); ++c) {
    if (header[c] == name) found = c;
  }
  return found;
}

// A column missing from the header, or a row shorter than the header, reads as an empty cell.
std::string cell(const record_csv::Row& row, std::optional<std::size_t> column) {
  if (!column || *column >= row.size()) return {};
  return record_csv::unwrap_excel_text(row[*column]);
}

// Nothing when the file has no row of the part, or its bottom-most one has no End Serial.
std::optional<std::string> serial_in_file(const fs::path& path, const std::string& part_number,
                                          SerialRows which) {
  auto text = read_text_file(path);
  if (!text) return std::nullopt;
  auto rows = record_csv::parse_rows(*text, {.trim = true});
  // Without a readable header no column can be located, so the whole file is passed over.
  if (rows.empty() || rows[0].error) return std::nullopt;
  const auto& header = rows[0].fields;
  const auto part = last_column(header, "Part Number");
  const auto end_serial = last_column(header, "End Serial no.");
  const auto flag = last_column(header, "Flag");
  // Walks from the last row up to index 1, leaving out the header at index 0. Malformed rows are
  // skipped rather than ending the search.
  for (std::size_t i = rows.size(); i-- > 1;) {
    if (rows[i].error) continue;
    const auto& fields = rows[i].fields;
    if (cell(fields, part) != part_number) continue;
    if (which == SerialRows::OfflineOnly && cell(fields, flag) != "db-off") continue;
    std::string serial = cell(fields, end_serial);
    // The bottom-most matching row decides the file: an empty End Serial ends the search in this
    // file instead of falling through to older rows.
    if (serial.empty()) return std::nullopt;
    return serial;
  }
  return std::nullopt;
}

std::string answered_serial(const JsonRows& rows) {
  // Any unexpected shape, missing key, non-string or blank value becomes "0000", the same as a
  // part never prepared.
  if (rows.empty() || !rows[0].is_object()) return "0000";
  auto it = rows[0].find(kLastSerialKey);
  if (it == rows[0].end() || !it->is_string()) return "0000";
  std::string serial = trim_unicode(it->get<std::string>());
  return serial.empty() ? std::string("0000") : serial;
}

}  // namespace

nlohmann::ordered_json last_sn_json(const LastSnResult& result) {
  return {{"found", result.found}, {"last_sn", result.last_sn}, {"source", result.source}};
}

asio::awaitable<Result<JsonRows>> query_last_serial(SqlConnection& connection,
                                                    std::string part_number) {
  SqlParams params = {std::move(part_number)};
  auto rows = co_await query_json_rows(connection, kLastSerialSql, std::move(params));
  if (!rows.ok()) co_return rows;
  // An empty result is turned into the single row "0000", so callers always see one row.
  if (rows->empty()) {
    nlohmann::ordered_json row = {{kLastSerialKey, "0000"}};
    rows->push_back(std::move(row));
  }
  co_return rows;
}

std::optional<std::string> find_last_serial_in_records(const std::string& part_number,
                                                       const RecordDate& today, SerialRows which) {
  for (int d = 0; d < kLastSerialSearchDays; ++d) {
    // d = 0 is today and d = 29 is 29 days earlier. Within a day, the first file that decides
    // wins.
    const RecordDate day{std::chrono::sys_days(today) - std::chrono::days(d)};
    for (const auto& path : list_record_files_for_date_with_share(day)) {
      if (auto serial = serial_in_file(path, part_number, which)) return serial;
    }
  }
  return std::nullopt;
}

LastSnResult last_serial_from_records(const std::string& part_number, const RecordDate& today) {
  auto serial = find_last_serial_in_records(part_number, today);
  if (!serial) return {false, "", "none"};
  return {true, *serial, "csv"};
}

bool serial_after(const std::string& a, const std::string& b) {
  // The Base34 alphabet runs in ASCII order, so equal widths compare as texts.
  if (a.size() != b.size()) return a.size() > b.size();
  return a > b;
}

asio::awaitable<LastSnResult> resolve_last_serial(DbClient& client, asio::thread_pool& pool,
                                                  std::string part_number, RecordDate today) {
  std::optional<std::string> from_database;
  {
    auto guard = co_await client.mutex.lock();
    if (client.connection) {
      auto rows = co_await query_last_serial(*client.connection, part_number);
      if (rows.ok()) {
        // A successful query always yields a serial, at worst "0000".
        from_database = answered_serial(rows.value());
      } else {
        write_log("0390 last SN from DB failed: " + rows.error().display());
      }
    }
  }
  if (!from_database) {
    // Captures by value, so the job owns its part number and date while it runs on the pool.
    auto job = [part_number, today] { return last_serial_from_records(part_number, today); };
    co_return co_await run_blocking(pool, std::move(job));
  }
  // A batch prepared offline has taken serials the database does not know of yet.
  auto job = [part_number, today] {
    return find_last_serial_in_records(part_number, today, SerialRows::OfflineOnly);
  };
  auto offline = co_await run_blocking(pool, std::move(job));
  // An equal serial keeps the database as the source; only a strictly later offline serial
  // replaces it.
  if (offline && serial_after(*offline, *from_database))
    co_return LastSnResult{true, *offline, "csv"};
  co_return LastSnResult{true, *from_database, "database"};
}

}  // namespace bryl
