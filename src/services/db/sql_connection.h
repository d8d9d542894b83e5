// An open SQL Server connection (ODBC). Statements run on the blocking pool it was opened with;
// the handles stay alive while a statement that was given up on is still being drained.
#pragma once

#include <asio/thread_pool.hpp>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "lib/result.h"
#include "services/db/sql_link_closer.h"
#include "services/db/sql_rows.h"
#include "services/db/sql_values.h"

namespace bryl {

class SqlLink;

class SqlConnection {
 public:
  // Without a closer the link closes where the connection is dropped.
  SqlConnection(std::shared_ptr<SqlLink> link, asio::thread_pool& pool,
                std::shared_ptr<SqlLinkCloser> closer = nullptr)
      : link_(std::move(link)), pool_(&pool), closer_(std::move(closer)) {}
  ~SqlConnection();
  SqlConnection(const SqlConnection&) = delete;
  SqlConnection& operator=(const SqlConnection&) = delete;

  const std::shared_ptr<SqlLink>& link() const { return link_; }
  asio::thread_pool& pool() const { return *pool_; }

 private:
  std::shared_ptr<SqlLink> link_;
  asio::thread_pool* pool_;
  std::shared_ptr<SqlLinkCloser> closer_;
};

struct SqlLoginDetail {
  std::string section;
  std::string user;
  std::string pass;
  std::string database;
};

// The ODBC connection text for a login; a value that the driver cannot read back unchanged is
// refused rather than passed on.
Result<std::string> sql_connection_text(const SqlLoginDetail& login);

// Blocking: opens and logs in, giving up after `login_timeout_seconds`.
Result<std::shared_ptr<SqlLink>> open_sql_link(const SqlLoginDetail& login,
                                               int login_timeout_seconds);

// Blocking: runs one statement with "@Pk" parameters and converts every row of every result set
// as it arrives. Fails at once when a statement given up on earlier still occupies the link.
Result<JsonRows> run_sql_rows(SqlLink& link, std::string_view statement, SqlParams params);

// The same through the link's prepared statement of this text, prepared on its first use and
// executed again for every later one with new values: for a statement run row by row.
Result<JsonRows> run_prepared_sql_rows(SqlLink& link, std::string_view statement,
                                       const SqlParams& params);

// Blocking: runs a statement without parameters and reads its reply to the end.
Status run_sql_discard(SqlLink& link, std::string_view statement);

// Blocking: runs one statement with "@Pk" parameters, reads its reply to the end and answers the
// sum of the row counts the server reports for it (rows of result sets are not counted).
Result<std::int64_t> run_sql_count(SqlLink& link, std::string_view statement, SqlParams params);

// From any thread: asks the server to stop the statement running on the link now.
void cancel_sql(SqlLink& link);

}  // namespace bryl
