// The operation rows written while the database was unreachable: pushing them into
// tb_operation_data and marking them "db-on" in their record files.
#pragma once

#include <asio/awaitable.hpp>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/result.h"
#include "services/db/sql_rows.h"
#include "services/files/csv_dialect.h"
#include "services/records/record_write_lock.h"
#include "services/sync/row_turns.h"
#include "state/db_state.h"

namespace bryl {

// Besides the rows prepared within two days, a row prepared no earlier than a day before the file
// row was created is the same batch (@P2, NULL when the file row has no creation time): so a row
// revised offline long after its preparation updates the database's row instead of doubling it.
inline constexpr const char* kOperationLookupSql =
    "SELECT [ID], CONVERT(VARCHAR, [Prepare 2D Date], 120) AS [Prepared] "
    "FROM [BRYL].[dbo].[tb_operation_data] WITH(NOLOCK) WHERE [Batch Number] = @P1 "
    "AND ([Prepare 2D Date] > DATEADD(day, -2, GETDATE()) "
    "OR [Prepare 2D Date] >= CONVERT(DATETIME, @P2, 120))";

// An empty cell of the file keeps what the database holds, so that a value another station
// stored is not cleared by a row that never had it.
inline constexpr const char* kOperationUpdateSql =
    "UPDATE [BRYL].[dbo].[tb_operation_data] SET "
    "[Oven Time Out record] = COALESCE(NULLIF(@P1, N''), [Oven Time Out record]), "
    "[2D Barcode Reading] = COALESCE(NULLIF(@P2, N''), [2D Barcode Reading]), "
    "[EXP_TIME_Last 2DSCAN] = COALESCE(NULLIF(@P3, N''), [EXP_TIME_Last 2DSCAN]), "
    "[ExposureTime(Minute)_2D] = COALESCE(NULLIF(@P4, N''), [ExposureTime(Minute)_2D]), "
    "[MBB Packing Time Record by Serial] = COALESCE(NULLIF(@P5, N''), "
    "[MBB Packing Time Record by Serial]), "
    "[ExposureTime(Minute)_MBB] = COALESCE(NULLIF(@P6, N''), [ExposureTime(Minute)_MBB]), "
    "[Prepare 2D Date] = COALESCE(NULLIF(@P7, N''), [Prepare 2D Date]), "
    "[Oven Time Out Record By] = COALESCE(NULLIF(@P8, N''), [Oven Time Out Record By]), "
    "[EXP_TIME_Last 2DSCAN By] = COALESCE(NULLIF(@P9, N''), [EXP_TIME_Last 2DSCAN By]), "
    "[MBB Packing Time Record By] = COALESCE(NULLIF(@P10, N''), [MBB Packing Time Record By]) "
    "WHERE [ID] = @P11";

// Pushes every operation row whose Flag reads "db-off" (plain or in spreadsheet text form), file
// by file; the first error ends the phase. Rows pushed before an error are marked all the same.
asio::awaitable<Result<std::string>> save_data_after_db_down(DbState db,
                                                             BeforePush before_push = {});

// The cell of the first header column named `name`, unwrapped; empty when there is none.
std::string record_value_by_header(const record_csv::Row& header, const record_csv::Row& row,
                                   std::string_view name);

// The bracketed columns of the insert: the header's operation record columns in header order,
// without "ID", "Created_At" and "Flag".
std::vector<std::string> insert_column_list(const record_csv::Row& header);

// How a failed rewrite of a record file reads in the resynchronisation: "Failed to update CSV: {}"
// when the temporary file cannot be made, "CSV error: {}" when a row cannot be written, else
// "IO error: {}".
AppError synced_rewrite_failure(ReplaceFailure failure);

// Writes header and rows with every cell as given, replacing the file in one step, while `held`,
// the file's lock, is held.
Status rewrite_synced_record_file(const RecordWriteLock& held, const std::filesystem::path& path,
                                  const record_csv::Row& header,
                                  const std::vector<record_csv::Row>& rows);

// The end of one file's pushes in either phase: `mark` sets the pushed rows' marks (when any row
// was pushed), and a file that still holds rows to push has the run go once more. The pushes' own
// error comes first.
Status finish_pushed_file(DbState& db, Status pushes, bool any_pushed,
                          const std::function<Result<bool>()>& mark);

// The ID in a look-up's answer: the first column of its first row read as a 32-bit integer.
std::optional<std::int32_t> looked_up_operation_id(const JsonRows& rows);

// The earliest "Prepare 2D Date" of a database row that is the same batch as a file row created at
// `created_at` ("%Y-%m-%d %H:%M:%S"): one day before it; nullopt when it does not read as a time.
std::optional<std::string> same_batch_prepared_bound(std::string_view created_at);

// The columns step 0390 writes and a revise may change: what the database takes over from a file
// row revised after the database's row was last prepared or revised.
std::vector<std::string_view> revised_0390_columns();

// The update of a revised row: the revised columns of `header`, each set to its own placeholder,
// the row's ID last; nullopt when the header has none of them.
std::optional<std::string> revised_row_update_sql(const record_csv::Row& header);

// A row as it was read and pushed: where it stood and what it held.
struct PushedRow {
  std::size_t index = 0;
  record_csv::Row cells;
};

// For each pushed row, the row of `rows` that still holds the same cells, at the same place when
// it is still there, else the first such row not yet taken; nullopt when it has changed or gone.
std::vector<std::optional<std::size_t>> match_pushed_rows(const std::vector<record_csv::Row>& rows,
                                                          const std::vector<PushedRow>& pushed);

}  // namespace bryl
