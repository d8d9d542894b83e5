// The scan rows of a 2D scan into tb_barcode. A list longer than one request may carry goes out
// in several statements inside one transaction, so that it is stored whole or not at all.
#pragma once

#include <asio/awaitable.hpp>
#include <string>
#include <vector>

#include "lib/result.h"
#include "services/db/sql_statement.h"
#include "services/steps/scan_row.h"
#include "state/db_state.h"

namespace bryl {

inline constexpr const char* kBarcodeInsertHead =
    "INSERT INTO [BRYL].[dbo].[tb_barcode] ([Batch no.], [2D Barcode], [Matrix ID], [Scan Time], "
    "[Result]) VALUES ";

// SQL Server takes 2,100 parameters a request, the statement and its declaration among them.
inline constexpr std::size_t kBarcodeRowsPerStatement = 400;

// One INSERT per chunk of the rows with at least five items, parameters numbered from @P1 in
// each. A list without such a row still gives one statement, without values, which the server
// refuses.
std::vector<SqlStatement> barcode_insert_statements(
    const ScanRows& rows, std::size_t rows_per_statement = kBarcodeRowsPerStatement);

// "no data" for an empty list (after the connection check), else "success".
asio::awaitable<Result<std::string>> insert_barcode_readings(
    DbClient& client, ScanRows rows, std::size_t rows_per_statement = kBarcodeRowsPerStatement);

}  // namespace bryl
