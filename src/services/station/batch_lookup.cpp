/*
 * Runs the batch and fiscal calendar statements against the database, each through query_locked or
 * execute_locked with its arguments bound as positional parameters. The batch look-ups take the
 * batch number as @P1, and the calendar insert takes a column name and a cell value.
 */
#include "services/station/batch_lookup.h"

#include "services/db/db_statement.h"

namespace bryl {

// A Prepare 2D Date equal to '1900-01-01 00:00:00' is returned as an empty text instead of that
// date. Reads use NOLOCK, so rows being written may be seen.
const char* const kBatchRecordSql =
    "SELECT [Part Name], [Part Number], [Factory Code], [Production Order Number], "
    "[Batch Number], [Part Number Revision], [Shift], [Cover Material Name], "
    "[Cover Material Code], [Stamping Date], [Stamping Date Code], [Passivation Date], "
    "[Passivation Date Code], [Plotting M/C no.], [Plotting M/C no. Code], [Plotting Date], "
    "[Plotting Date Code], [Tool no.], [Oven Machine no.], [Re-Oven Baking], "
    "[2D Barcode Quantity], [Start Serial no.], [Last Serial no.], [Product Quantity], "
    "[End Serial no.], [FIPG Material Name], [FIPG Material Code], [PSA Supplier], "
    "[PSA Supplier Code], [Fiscal WW of FVMI], [Aluminum Mill Supplier], "
    "[Aluminum Mill Supplier Code], [Reserved for Supplier], [UV Spec], [UV Spec Code], "
    "[UV no.], [Input 2D Barcode (Start)], [Input 2D Barcode (End)], "
    "CASE WHEN [Prepare 2D Date] = '1900-01-01 00:00:00' THEN '' ELSE CONVERT(VARCHAR, [Prepare 2D "
    "Date], 120) END AS [Prepare 2D Date], "
    "[Prepare 2D By], "
    "CONVERT(VARCHAR, [Oven Time Out Record], 120) AS [Oven Time Out Record], "
    "[Oven Time Out Record By], [2D Barcode Reading], "
    "CONVERT(VARCHAR, [EXP_TIME_Last 2DSCAN], 120) AS [EXP_TIME_Last 2DSCAN], "
    "[EXP_TIME_Last 2DSCAN By], [ExposureTime(Minute)_2D], "
    "CONVERT(VARCHAR, [MBB Packing Time Record by Serial], 120) AS [MBB Packing Time Record by "
    "Serial], "
    "[MBB Packing Time Record By], [ExposureTime(Minute)_MBB], CONVERT(VARCHAR, [ID]) AS [ID] FROM "
    "[BRYL].[dbo].[tb_operation_data] WITH(NOLOCK) "
    "WHERE [Batch Number] = @P1 ORDER BY [tb_operation_data].[ID]";

asio::awaitable<Result<JsonRows>> batch_record_rows(DbClient& client, std::string batch_number) {
  SqlParams params = {std::move(batch_number)};
  co_return co_await query_locked(client, kBatchRecordSql, std::move(params));
}

asio::awaitable<Result<JsonRows>> last_scan_time_rows(DbClient& client, std::string batch_number) {
  SqlParams params = {std::move(batch_number)};
  co_return co_await query_locked(client, kLastScanTimeSql, std::move(params));
}

// column_name is @P1 both in the insert and in the MAX filter. Example: 'FY' cells with row_id 1
// to 3 get row_id 4, and a new column name starts at 1.
asio::awaitable<Status> add_work_week_cell(DbClient& client, std::string column_name,
                                           std::string cell_value) {
  SqlParams params = {std::move(column_name), std::move(cell_value)};
  co_return co_await execute_locked(client, kAddWorkWeekSql, std::move(params));
}

// Returns one row per row_id of master 7, pivoting its First Date, Last Date and FY cells into
// FIRST_DATE, LAST_DATE and FY.
asio::awaitable<Result<JsonRows>> work_week_rows(DbClient& client) {
  SqlParams none;
  co_return co_await query_locked(client, kWorkWeekSql, std::move(none));
}

}  // namespace bryl
