/*
 * Keeps JSON copies of database tables that pages can read offline. refresh_cache holds the
 * DbClient mutex, runs one statement, gathers the rows into an array and hands it to
 * write_cache_json. That function writes the copy in the Configuration folder and in the local
 * cache. read_cache_json reads back whichever copy read_config_file finds and requires a JSON
 * array.
 */
#include "services/station/master_data_cache.h"

#include "lib/answer.h"
#include "services/db/sql_query.h"
#include "services/files/atomic_file.h"
#include "services/settings/program_log.h"
#include "services/settings/settings_folders.h"

namespace bryl {

namespace {

using nlohmann::ordered_json;

Status write_in_folder(const Result<std::filesystem::path>& folder, const std::string& file_name,
                       const std::string& text) {
  // A Configuration folder that cannot be resolved fails only this copy; the cache copy is still
  // tried.
  if (!folder.ok()) return folder.error();
  return write_settings_file(*folder / file_name, text);
}

asio::awaitable<Status> refresh_cache(DbClient& client, std::string statement,
                                      std::string file_name) {
  // The lock is taken before getting the connection, so no other statement uses it until the files
  // are written.
  auto guard = co_await client.mutex.lock();
  auto connection = held_connection(client);
  if (!connection.ok()) co_return connection.error();
  SqlParams none;
  auto rows = co_await query_json_rows(*connection.value(), std::move(statement), std::move(none));
  if (!rows.ok()) co_return std::move(rows).error();
  ordered_json value = ordered_json::array();
  for (auto& row : rows.value()) value.push_back(std::move(row));
  // Blocking, but short, and the lock must cover the write.
  co_return write_cache_json(file_name, value);
}

}  // namespace

Status write_cache_json(const std::string& file_name, const ordered_json& value) {
  const std::string text = dump_pretty(value);
  // Both copies are always attempted, even when the first fails.
  auto first_folder = writable_config_folder();
  Status first = write_in_folder(first_folder, file_name, text);
  auto cache_path = cache_config_path(file_name);
  Status second = cache_path.ok() ? write_settings_file(*cache_path, text) : cache_path.error();
  if (!first.ok() && second.ok()) {
    // The readers prefer the copy beside the program, which now is the older one.
    write_log(file_name + ": the copy in the Configuration folder could not be written (" +
              first.error().display() +
              "); only the local cache's copy is new, and readers keep the older copy");
  }
  // The call succeeds if either copy was written; only when both fail does it return the
  // Configuration folder copy's error.
  if (first.ok() || second.ok()) return ok_status();
  return first;
}

Result<JsonRows> read_cache_json(const std::string& file_name) {
  // read_config_file answers an optional text; empty means neither location has the file.
  auto text = read_config_file(file_name);
  if (!text.ok()) {
    return AppError::message("Could not read file " + file_name + ": " + text.error().display());
  }
  if (!text.value()) {
    return AppError::message("Could not read file " + file_name + ": Could not find " + file_name +
                             " beside the program or in the local cache");
  }
  ordered_json parsed;
  try {
    parsed = ordered_json::parse(**text);
  } catch (const ordered_json::exception& e) {
    return AppError::json(e.what());
  }
  // A valid JSON value that is not an array is refused rather than wrapped.
  if (!parsed.is_array()) return AppError::json("expected a JSON array");
  JsonRows out;
  for (auto& element : parsed) out.push_back(std::move(element));
  return out;
}

asio::awaitable<Status> refresh_master_data_cache(DbClient& client) {
  co_return co_await refresh_cache(client, kMasterDataCacheSql, kMasterDataCacheFile);
}

asio::awaitable<Status> refresh_barcode_matrix_cache(DbClient& client) {
  co_return co_await refresh_cache(client, kBarcodeMatrixCacheSql, kBarcodeMatrixCacheFile);
}

// The shared pointer keeps the client alive across both awaits; master data is refreshed first.
asio::awaitable<void> refresh_both_caches(std::shared_ptr<DbClient> client) {
  // A failed refresh leaves the older copies, which the offline pages keep using.
  (void)co_await refresh_master_data_cache(*client);
  (void)co_await refresh_barcode_matrix_cache(*client);
}

}  // namespace bryl
