// The database half of saving steps 0400, 0500 and 0610 (and the Prepare 2D date of 0390):
// one UPDATE of the batch's row of tb_operation_data, every value bound as text.
#pragma once

#include <asio/awaitable.hpp>
#include <string>

#include "lib/result.h"
#include "state/db_state.h"

namespace bryl {

// "Oven Time out record" differs in case from the record's name; the server ignores case.
inline constexpr const char* kOvenTimeOutSql =
    "UPDATE [BRYL].[dbo].[tb_operation_data] SET [Oven Time out record] = GETDATE(), "
    "[Oven Time Out Record By] = @P1 WHERE [ID] = @P2";

inline constexpr const char* kMbbPackingSql =
    "UPDATE [BRYL].[dbo].[tb_operation_data] SET [MBB Packing Time Record by Serial] = "
    "GETDATE(), [MBB Packing Time Record By] = @P1, [ExposureTime(Minute)_MBB] = @P2 WHERE [ID] "
    "= @P3";

inline constexpr const char* kLastScanSql =
    "UPDATE [BRYL].[dbo].[tb_operation_data] SET [2D Barcode Reading] = @P1, "
    "[EXP_TIME_Last 2DSCAN] = @P2, [EXP_TIME_Last 2DSCAN By] = @P3, [ExposureTime(Minute)_2D] = "
    "@P4 WHERE [ID] = @P5";

inline constexpr const char* kPrepare2dDateSql =
    "UPDATE [BRYL].[dbo].[tb_operation_data] SET [Prepare 2D Date] = @P1 WHERE [ID] = @P2";

// The id is the row's [ID] as text; the server converts it, so an id that is no number fails
// with the server's conversion message and one that names no row changes nothing.
asio::awaitable<Status> update_oven_time_out(DbClient& client, std::string id,
                                             std::string operate_by);
asio::awaitable<Status> update_mbb_packing(DbClient& client, std::string id, std::string operate_by,
                                           std::string diff_time);

struct LastScanValues {
  std::string code;         // "2D Barcode Reading"
  std::string scan_time;    // "EXP_TIME_Last 2DSCAN"
  std::string operate_by;   // "EXP_TIME_Last 2DSCAN By"
  std::string exposure_2d;  // "ExposureTime(Minute)_2D"
};
asio::awaitable<Status> update_last_scan(DbClient& client, std::string id, LastScanValues values);

asio::awaitable<Status> update_prepare_2d_date(DbClient& client, std::string id, std::string value);

}  // namespace bryl
