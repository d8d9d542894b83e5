// The batch look-up and the record-file listing over a year of daily operation record files
// (365 files of 500 rows), beside `grep -rF` of the same batch number over the same tree: the
// floor of reading the files at all.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "services/records/record_files.h"

namespace {

namespace fs = std::filesystem;
using namespace bryl;

struct RecordsTree {
  fs::path root;
  std::string last_batch;  // on the last row of the last day
  std::string last_file;
  RecordsTree() {
    char pattern[] = "/tmp/bryl-bench-records-XXXXXX";
    root = mkdtemp(pattern);
    std::ofstream(root / "bryl").put('\n');
    setenv("APPIMAGE", (root / "bryl").c_str(), 1);
    setenv("LOCALAPPDATA", (root / "local").c_str(), 1);
    const auto first = std::chrono::sys_days(
        RecordDate{std::chrono::year(2025), std::chrono::month(1), std::chrono::day(1)});
    for (int d = 0; d < 365; ++d) {
      const RecordDate date{first + std::chrono::days(d)};
      const fs::path month = root / "BRYL_Records" / format_record_date(date, '-').substr(0, 7);
      fs::create_directories(month);
      std::ofstream out(month / record_file_name(date), std::ios::binary);
      out << "Part Name,Batch Number,Serial From,Serial To,Oven Time Out,Flag\n";
      for (int r = 0; r < 500; ++r) {
        const std::string batch = "B" + std::to_string(d) + "-" + std::to_string(r);
        out << "\"=\"\"P-77\"\"\",\"=\"\"" << batch << "\"\"\",\"=\"\"0001\"\"\",\"=\"\"0500\"\"\","
            << "\"=\"\"2025-01-01 08:00:00\"\"\",\"=\"\"db-on\"\"\"\n";
        if (d == 364 && r == 499) last_batch = batch;
      }
      if (d == 364) last_file = record_file_name(date);
    }
  }
  ~RecordsTree() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

RecordsTree& tree() {
  static RecordsTree instance;
  return instance;
}

void BM_FindRecordByBatch(benchmark::State& state) {
  auto& t = tree();
  for (auto _ : state) {
    auto found = find_record_by_batch(t.last_file, t.last_batch);
    if (!found.ok()) state.SkipWithError("batch not found");
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(BM_FindRecordByBatch)->Unit(benchmark::kMillisecond);

// The worst case: no file of the two days holds the batch, so both are read to their end.
void BM_FindRecordByBatchAbsent(benchmark::State& state) {
  auto& t = tree();
  for (auto _ : state) {
    auto found = find_record_by_batch(t.last_file, "NO-SUCH-BATCH");
    if (found.ok()) state.SkipWithError("found a batch that is not there");
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(BM_FindRecordByBatchAbsent)->Unit(benchmark::kMillisecond);

void BM_ListOperationRecordFiles(benchmark::State& state) {
  tree();
  for (auto _ : state) {
    auto files = list_operation_record_files();
    if (files.size() != 365) state.SkipWithError("wrong count");
    benchmark::DoNotOptimize(files);
  }
}
BENCHMARK(BM_ListOperationRecordFiles)->Unit(benchmark::kMillisecond);

// The floor: grep reads every file of the tree once, as a separate process.
void BM_GrepFloor(benchmark::State& state) {
  auto& t = tree();
  const std::string command =
      "grep -rF -- '" + t.last_batch + "' '" + (t.root / "BRYL_Records").string() + "' > /dev/null";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) state.SkipWithError("grep failed");
  }
}
BENCHMARK(BM_GrepFloor)->Unit(benchmark::kMillisecond);

}  // namespace
