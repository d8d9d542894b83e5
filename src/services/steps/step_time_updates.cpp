/*
 * Each function binds its values in the order of its statement's placeholders, with the row id
 * last. It then runs the statement through execute_locked on the given client and returns that
 * call's status.
 */
#include "services/steps/step_time_updates.h"

#include "services/db/db_statement.h"

namespace bryl {

asio::awaitable<Status> update_oven_time_out(DbClient& client, std::string id,
                                             std::string operate_by) {
  // operate_by fills @P1 and the id fills @P2; the time itself comes from the server's GETDATE().
  SqlParams params = {std::move(operate_by), std::move(id)};
  co_return co_await execute_locked(client, kOvenTimeOutSql, std::move(params));
}

asio::awaitable<Status> update_mbb_packing(DbClient& client, std::string id, std::string operate_by,
                                           std::string diff_time) {
  SqlParams params = {std::move(operate_by), std::move(diff_time), std::move(id)};
  co_return co_await execute_locked(client, kMbbPackingSql, std::move(params));
}

asio::awaitable<Status> update_last_scan(DbClient& client, std::string id, LastScanValues values) {
  // The four values follow the SET list as @P1 to @P4, and the id is @P5.
  SqlParams params = {std::move(values.code), std::move(values.scan_time),
                      std::move(values.operate_by), std::move(values.exposure_2d), std::move(id)};
  co_return co_await execute_locked(client, kLastScanSql, std::move(params));
}

asio::awaitable<Status> update_prepare_2d_date(DbClient& client, std::string id,
                                               std::string value) {
  SqlParams params = {std::move(value), std::move(id)};
  co_return co_await execute_locked(client, kPrepare2dDateSql, std::move(params));
}

}  // namespace bryl
