// The offline reads of the step pages over a year of daily operation record files (365 files of
// 500 rows in the 51 columns, ending today): `read_log_file` (today and yesterday) and the 365-day
// batch search of step 0390, beside `grep -rF` of the same batch over the same tree.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "services/records/operation_record_columns.h"
#include "services/records/record_files.h"
#include "services/steps/operation_0390_records.h"
#include "services/steps/recent_records.h"

namespace {

namespace fs = std::filesystem;
using namespace bryl;

struct YearOfFiles {
  fs::path root;
  std::string oldest_batch;  // on the last row of the day 364 days back
  RecordDate today = today_local();
  YearOfFiles() {
    char pattern[] = "/tmp/bryl-bench-steps-XXXXXX";
    root = mkdtemp(pattern);
    std::ofstream(root / "bryl").put('\n');
    use();
    std::string header;
    for (const auto& name : operation_record_columns()) {
      if (!header.empty()) header += ',';
      header += std::string(name);
    }
    for (int back = 0; back < kBatchSearchDays; ++back) {
      const RecordDate date{std::chrono::sys_days(today) - std::chrono::days(back)};
      const fs::path month = root / "BRYL_Records" / format_record_date(date, '-').substr(0, 7);
      fs::create_directories(month);
      std::ofstream out(month / record_file_name(date), std::ios::binary);
      out << header << '\n';
      for (int r = 0; r < 500; ++r) {
        const std::string batch = "B" + std::to_string(back) + "-" + std::to_string(r);
        out << "\"=\"\"Cover\"\"\",\"=\"\"0042\"\"\",\"=\"\"F1\"\"\",\"=\"\"PO-1\"\"\",\"=\"\""
            << batch << "\"\"\"";
        for (int c = 5; c < 49; ++c) out << ",\"=\"\"v" << c << "\"\"\"";
        out << ",\"=\"\"2025-01-01 08:00:00\"\"\",\"=\"\"db-on\"\"\"\n";
        if (back == kBatchSearchDays - 1 && r == 499) oldest_batch = batch;
      }
    }
  }
  void use() const {
    setenv("APPIMAGE", (root / "bryl").c_str(), 1);
    setenv("LOCALAPPDATA", (root / "local").c_str(), 1);
  }
  ~YearOfFiles() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

YearOfFiles& year_of_files() {
  static YearOfFiles instance;
  instance.use();
  return instance;
}

void BM_ReadLogFile(benchmark::State& state) {
  year_of_files();
  for (auto _ : state) {
    auto rows = read_recent_records(std::time(nullptr));
    if (!rows.ok() || rows->size() != 1000) state.SkipWithError("wrong rows");
    benchmark::DoNotOptimize(rows);
  }
}
BENCHMARK(BM_ReadLogFile)->Unit(benchmark::kMillisecond);

// The batch lies in the oldest file, so every file of the year is read.
void BM_BatchSearch365Days(benchmark::State& state) {
  auto& t = year_of_files();
  for (auto _ : state) {
    auto found = batch_record_from_files(t.oldest_batch, t.today);
    if (!found.ok() || found->size() != 1) state.SkipWithError("batch not found");
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(BM_BatchSearch365Days)->Unit(benchmark::kMillisecond);

void BM_BatchSearchGrepFloor(benchmark::State& state) {
  auto& t = year_of_files();
  const std::string command = "grep -rF -- '" + t.oldest_batch + "\"' '" +
                              (t.root / "BRYL_Records").string() + "' > /dev/null";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) state.SkipWithError("grep failed");
  }
}
BENCHMARK(BM_BatchSearchGrepFloor)->Unit(benchmark::kMillisecond);

}  // namespace
