// The look-ups of a batch in tb_operation_data and the fiscal calendar (master 7) of
// tb_master_data, one statement each under the lock of DbState.
#pragma once

#include <asio/awaitable.hpp>
#include <string>

#include "lib/result.h"
#include "services/db/sql_rows.h"
#include "state/db_state.h"

namespace bryl {

// The 49 shared columns and "ID", every time as text in the server's style 120. Ordered by [ID]
// so that every page and step takes the same first row of a batch that stands twice; the key is
// named through the table because "ID" in the select list is its text form.
extern const char* const kBatchRecordSql;

inline constexpr const char* kLastScanTimeSql =
    "SELECT TOP 1 [EXP_TIME_Last 2DSCAN] FROM [BRYL].[dbo].[tb_operation_data] WITH(NOLOCK) "
    "WHERE [Batch Number] = @P1";

// Each column name numbers its cells on its own, in the same statement.
inline constexpr const char* kAddWorkWeekSql =
    "INSERT INTO [BRYL].[dbo].[tb_master_data] ([master_id], [column_name], [cell_value], "
    "[row_id]) SELECT 7, @P1, @P2, CASE WHEN MAX([row_id]) IS NOT NULL THEN MAX([row_id]) + 1 "
    "ELSE 1 END FROM [BRYL].[dbo].[tb_master_data] WHERE [master_id] = 7 AND [column_name] = @P1";

inline constexpr const char* kWorkWeekSql =
    "SELECT MAX(CASE WHEN [column_name] = 'First Date' THEN [cell_value] ELSE NULL END) AS "
    "[FIRST_DATE], MAX(CASE WHEN [column_name] = 'Last Date' THEN [cell_value] ELSE NULL END) AS "
    "[LAST_DATE], MAX(CASE WHEN [column_name] = 'FY' THEN [cell_value] ELSE NULL END) AS [FY] "
    "FROM [BRYL].[dbo].[tb_master_data] WHERE [master_id] = 7 GROUP BY [master_id], [row_id]";

asio::awaitable<Result<JsonRows>> batch_record_rows(DbClient& client, std::string batch_number);
asio::awaitable<Result<JsonRows>> last_scan_time_rows(DbClient& client, std::string batch_number);
asio::awaitable<Status> add_work_week_cell(DbClient& client, std::string column_name,
                                           std::string cell_value);
asio::awaitable<Result<JsonRows>> work_week_rows(DbClient& client);

}  // namespace bryl
