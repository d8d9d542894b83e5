// An open SQL Server connection as the rest of the program sees it.
#pragma once

namespace bryl {

class SqlConnection {
 public:
  virtual ~SqlConnection() = default;
};

}  // namespace bryl
