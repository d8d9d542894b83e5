// A statement text with "@P1".."@Pn" markers and the values bound to them, built before it runs.
#pragma once

#include <string>

#include "services/db/sql_values.h"

namespace bryl {

struct SqlStatement {
  std::string text;
  SqlParams params;
};

}  // namespace bryl
