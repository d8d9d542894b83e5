// What taking rows out of a set of CSV files came to: the terms in which the deletion of database
// rows hears back from the record files that hold copies of them.
#pragma once

#include <cstddef>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace bryl {

using ValueSet = std::set<std::string, std::less<>>;

struct CsvRemoval {
  std::size_t removed = 0;
  std::vector<std::string> failures;  // "path: reason", one per file that could not be changed
};

}  // namespace bryl
