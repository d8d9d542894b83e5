// The barcode rows written while the database was unreachable: pushing them into tb_barcode,
// linked to their batch's operation row, and marking them "db-on" in their record files.
#pragma once

#include <asio/awaitable.hpp>
#include <string>

#include "lib/result.h"
#include "services/sync/sync_operations.h"
#include "state/db_state.h"

namespace bryl {

inline constexpr const char* kBarcodeLookupSql =
    "SELECT TOP 1 [ID] FROM [BRYL].[dbo].[tb_operation_data] WITH(NOLOCK) WHERE [Batch Number] = "
    "@P1 AND [Prepare 2D Date] > DATEADD(day, -2, GETDATE())";

inline constexpr const char* kBarcodeInsertSql =
    "INSERT INTO [BRYL].[dbo].[tb_barcode] ([Batch no.], [2D Barcode], [Matrix ID], [Scan Time], "
    "[Result]) VALUES (@P1, @P2, @P3, @P4, @P5)";

// Pushes every barcode record whose Flag is exactly "db-off", file by file; the first error ends
// the phase. Records pushed before an error are marked all the same.
asio::awaitable<Result<std::string>> save_data_barcode_after_db_down(DbState db,
                                                                     BeforePush before_push = {});

}  // namespace bryl
