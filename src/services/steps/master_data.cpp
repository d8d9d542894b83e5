/*
 * Reads tb_master_data and tb_barcode_matrix whole, each through query_locked with no parameters,
 * and returns the rows as JSON.
 */
#include "services/steps/master_data.h"

#include "services/db/db_statement.h"

namespace bryl {

asio::awaitable<Result<JsonRows>> read_master_data(DbClient& client) {
  SqlParams none;
  co_return co_await query_locked(client, kMasterDataSql, std::move(none));
}

asio::awaitable<Result<JsonRows>> read_barcode_matrix(DbClient& client) {
  SqlParams none;
  co_return co_await query_locked(client, kBarcodeMatrixSql, std::move(none));
}

}  // namespace bryl
