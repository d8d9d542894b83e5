// The previous "End Serial no." of a part, which the next batch of the part continues: asked of
// the database first, else found in the operation record files of the last 30 days.
#pragma once

#include <asio/awaitable.hpp>
#include <asio/thread_pool.hpp>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "lib/result.h"
#include "services/db/sql_rows.h"
#include "services/records/records_location.h"
#include "state/db_state.h"

namespace bryl {

inline constexpr int kLastSerialSearchDays = 30;

// Rows with a real Prepare 2D date first, then the newest date, then the newest row.
inline constexpr const char* kLastSerialSql =
    "SELECT TOP 1 ISNULL(NULLIF(LTRIM(RTRIM([End Serial no.])), ''), '0000') AS [Last Serial no.] "
    "FROM [BRYL].[dbo].[tb_operation_data] WITH(NOLOCK) WHERE [Part Number] = @P1 ORDER BY CASE "
    "WHEN [Prepare 2D Date] IS NULL OR [Prepare 2D Date] = '1900-01-01 00:00:00' THEN 0 ELSE 1 "
    "END DESC, [Prepare 2D Date] DESC, [ID] DESC";

struct LastSnResult {
  bool found = false;
  std::string last_sn;
  std::string source;  // "database", "csv" or "none"
  bool operator==(const LastSnResult&) const = default;
};

nlohmann::ordered_json last_sn_json(const LastSnResult& result);

// Always one row {"Last Serial no.": text}: "0000" for a part never prepared. The caller holds
// the lock.
asio::awaitable<Result<JsonRows>> query_last_serial(SqlConnection& connection,
                                                    std::string part_number);

// Which rows of the record files a search takes.
enum class SerialRows { Any, OfflineOnly };

// From `today` back 29 days, each day's files in listing order, each file from its last row up:
// the first row of the part decides its file (its End Serial, or nothing when that is empty).
// With OfflineOnly only rows whose Flag reads "db-off" count.
std::optional<std::string> find_last_serial_in_records(const std::string& part_number,
                                                       const RecordDate& today,
                                                       SerialRows rows = SerialRows::Any);

LastSnResult last_serial_from_records(const std::string& part_number, const RecordDate& today);

// True when serial `a` comes after `b` in the Base34 order of equal-width serials.
bool serial_after(const std::string& a, const std::string& b);

// The database's answer, unless a row written offline (not yet pushed) holds a serial further
// on; without a connection, or when the statement fails (logged), the record files alone. The
// files are read on `pool`, with the lock released.
asio::awaitable<LastSnResult> resolve_last_serial(DbClient& client, asio::thread_pool& pool,
                                                  std::string part_number, RecordDate today);

}  // namespace bryl
