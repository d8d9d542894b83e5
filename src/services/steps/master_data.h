// The reference tables step 0390 builds a batch from, read whole while the database is online:
// the master cells of tb_master_data and the 2D-code layouts of tb_barcode_matrix.
#pragma once

#include <asio/awaitable.hpp>

#include "lib/result.h"
#include "services/db/sql_rows.h"
#include "state/db_state.h"

namespace bryl {

inline constexpr const char* kMasterDataSql =
    "SELECT [master_id], [column_name], [cell_value], [row_id] FROM [BRYL].[dbo].[tb_master_data]";

inline constexpr const char* kBarcodeMatrixSql =
    "SELECT [matrix_name], [matrix_columns], [matrix_columns_input], [matrix_columns_input_type] "
    "FROM [BRYL].[dbo].[tb_barcode_matrix]";

// Every cell, all master ids, in the server's order (the fiscal rows pair up by position).
asio::awaitable<Result<JsonRows>> read_master_data(DbClient& client);
asio::awaitable<Result<JsonRows>> read_barcode_matrix(DbClient& client);

}  // namespace bryl
