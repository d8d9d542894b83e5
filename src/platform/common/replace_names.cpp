/*
 * Names the temporary files of a whole-file replace and reads such names back. A name is a dot,
 * the target's file name and ".tmp-", followed by four decimal numbers joined by dashes. The
 * numbers are the process id, the machine tag, a per-process counter and a random number.
 * replace_temp_owner accepts exactly that shape and returns the first two numbers as the owner.
 */
#include <atomic>
#include <random>

#include "platform/process.h"
#include "platform/replace_file.h"

namespace bryl::platform {

namespace {

std::string temp_prefix(const std::filesystem::path& target) {
  return "." + target.filename().string() + ".tmp-";
}

bool all_digits(std::string_view text) {
  if (text.empty() || text.size() > 18) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace

std::string replace_temp_name(const std::filesystem::path& target) {
  static std::atomic<unsigned> counter{0};
  // Example: target data.csv in process 412 gives .data.csv.tmp-412-<tag>-0-<random>, and the
  // counter then moves to 1.
  thread_local std::mt19937 rng{std::random_device{}()};
  return temp_prefix(target) + std::to_string(current_process_id()) + "-" +
         std::to_string(machine_tag()) + "-" + std::to_string(counter.fetch_add(1)) + "-" +
         std::to_string(rng() % 1000000);
}

std::optional<TempOwner> replace_temp_owner(const std::filesystem::path& target,
                                            std::string_view file_name) {
  const std::string prefix = temp_prefix(target);
  if (!file_name.starts_with(prefix)) return std::nullopt;
  std::string_view rest = file_name.substr(prefix.size());
  // Exactly four numbers, so that the temporary file of a file whose own name ends in
  // ".tmp-..." is never taken for one of this target.
  std::string_view parts[4];
  for (int i = 0; i < 4; ++i) {
    // The last part runs to the end of the name, so a fifth dash leaves a dash inside it and
    // all_digits fails.
    const auto dash = i < 3 ? rest.find('-') : rest.size();
    if (dash == std::string_view::npos) return std::nullopt;
    parts[i] = rest.substr(0, dash);
    if (!all_digits(parts[i])) return std::nullopt;
    rest = dash < rest.size() ? rest.substr(dash + 1) : std::string_view{};
  }
  return TempOwner{std::stol(std::string(parts[0])), std::stoul(std::string(parts[1]))};
}

}  // namespace bryl::platform
