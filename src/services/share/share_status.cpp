/*
 * Decides whether the records folder outside this PC is reachable, and reports it to the page on a
 * schedule. shared_folder_status picks the folder from the records path settings and probes it by
 * asking for a writable folder. share_status_task runs that check on a thread pool with a time
 * bound, and a shared flag stops a second check from starting while one hangs. It emits only when
 * configured, online or path changes.
 */
#include "services/share/share_status.h"

#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <optional>
#include <tuple>

#include "runtime/blocking.h"
#include "services/records/records_location.h"
#include "services/settings/settings_folders.h"

namespace bryl {

namespace {

// Every probed result is configured; online is true only when ensure_writable_folder succeeds.
ShareStatus probed(const std::filesystem::path& folder, std::string path, const char* reachable,
                   const char* unreachable) {
  const bool online = ensure_writable_folder(folder).ok();
  return ShareStatus{true, online, std::move(path), online ? reachable : unreachable};
}

ShareStatus program_folder_status(const std::filesystem::path& folder) {
  return probed(folder, folder.string(), "Program folder on network share is reachable.",
                "Program folder on network share is not writable.");
}

}  // namespace

ShareStatus shared_folder_status() {
  auto loaded = load_records_path_config();
  // Settings that fail to load are treated as the defaults rather than as an error.
  const RecordsPathConfig config = loaded.ok() ? *loaded : RecordsPathConfig{};
  const std::string mode = normalize_records_mode(config.mode);
  auto folder = program_folder();
  const bool on_network = folder.ok() && is_network_path(*folder);
  const std::string cleaned = clean_shared_path(config.shared_path);
  // Beside-program mode only involves a share when the program folder itself is on a network path.
  if (mode == "beside_program") {
    if (!on_network) {
      return ShareStatus{false, false, "",
                         "Shared folder is not used (records next to this program)."};
    }
    return program_folder_status(*folder);
  }
  // In any other mode, a configured shared path comes before the program folder, and a path
  // problem is reported without probing.
  if (!cleaned.empty()) {
    if (auto problem = shared_path_problem(cleaned)) {
      return ShareStatus{true, false, cleaned, "Shared folder is unreachable. " + *problem};
    }
    return probed(folder_of_text(cleaned), cleaned, "Shared folder is reachable.",
                  "Shared folder is unreachable.");
  }
  if (!on_network) return ShareStatus{false, false, "", "No shared folder path configured."};
  return program_folder_status(*folder);
}

asio::awaitable<void> share_status_task(asio::thread_pool& pool, Emitter emit,
                                        ShareStatusTaskOptions options) {
  using Triple = std::tuple<bool, bool, std::string>;
  // The last computed triple; the message is left out, so a change of message alone is never
  // emitted.
  std::optional<Triple> last_sent;
  // Shared with the checks, which may outlive the wait for them.
  auto running = std::make_shared<std::atomic<bool>>(false);
  auto check = options.check;
  asio::steady_timer timer(co_await asio::this_coro::executor);
  while (!(options.stop && options.stop->load())) {
    ShareStatus status;
    // Keeps the last configured flag and path but reports offline. Example: after (true, true, P),
    // a timeout gives (true, false, P), which differs and is emitted.
    const auto timed_out = [&] {
      return ShareStatus{last_sent ? std::get<0>(*last_sent) : false, false,
                         last_sent ? std::get<2>(*last_sent) : std::string(),
                         "Shared folder check timed out."};
    };
    // exchange sets the flag and returns its old value; the job clears it when the check ends,
    // even late or after an exception.
    if (running->exchange(true)) {
      // The previous check still hangs: another one would only hold a second worker.
      status = timed_out();
    } else {
      // Built apart from the co_await: GCC 12 destroys temporaries of a co_await expression
      // twice when they own resources.
      std::function<std::optional<ShareStatus>()> job = [check, running] {
        std::optional<ShareStatus> out;
        // A throwing check yields an empty optional, reported below as a failed check.
        try {
          out = check();
        } catch (...) {
        }
        running->store(false);
        return out;
      };
      auto waiting = run_blocking_for(pool, std::move(job), options.bound);
      auto answer = co_await std::move(waiting);
      // An empty answer means the bound passed before the job returned.
      if (!answer) {
        status = timed_out();
      } else if (!*answer) {
        status = ShareStatus{false, false, "", "Share status check failed."};
      } else {
        status = std::move(**answer);
      }
    }
    Triple triple{status.configured, status.online, status.path};
    if (!last_sent || *last_sent != triple) emit(kShareStatusEvent, encode_value(status));
    last_sent = std::move(triple);
    // The period counts from the end of the check, not its start.
    timer.expires_after(options.period);
    std::error_code ec;
    // Timer errors are swallowed so the loop keeps running; stop is only tested at the top.
    co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, ec));
  }
}

}  // namespace bryl
