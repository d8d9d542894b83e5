// The local copies of the master data and the 2D-code layouts that the pages read while the
// database is unreachable: refreshed from the database, read back as stored.
#pragma once

#include <asio/awaitable.hpp>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "lib/result.h"
#include "services/db/sql_rows.h"
#include "services/settings/program_files.h"
#include "state/db_state.h"

namespace bryl {

// Master ids of 100 and above stay out of the copy.
inline constexpr const char* kMasterDataCacheSql =
    "SELECT [master_id], [column_name], [cell_value], [row_id]\n"
    "FROM [BRYL].[dbo].[tb_master_data] WITH(NOLOCK)\n"
    "WHERE [master_id] < 100";

inline constexpr const char* kBarcodeMatrixCacheSql =
    "SELECT [matrix_name], [matrix_columns], [matrix_columns_input], [matrix_columns_input_type]\n"
    "FROM [BRYL].[dbo].[tb_barcode_matrix] WITH(NOLOCK)";

// Writes the value as the named file in the writable Configuration folder, then in the local
// cache's; succeeds when one of the two was written, else answers the first one's error.
Status write_cache_json(const std::string& file_name, const nlohmann::ordered_json& value);

// The named file's array, element by element as stored.
Result<JsonRows> read_cache_json(const std::string& file_name);

// Holds the lock of DbState from before the statement until both copies are written.
asio::awaitable<Status> refresh_master_data_cache(DbClient& client);
asio::awaitable<Status> refresh_barcode_matrix_cache(DbClient& client);

// Both refreshes, one after the other, their answers dropped: what the station does each time
// the database becomes reachable.
asio::awaitable<void> refresh_both_caches(std::shared_ptr<DbClient> client);

}  // namespace bryl
