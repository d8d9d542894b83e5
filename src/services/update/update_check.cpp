/*
 * Fetches version.json from the configured endpoint and decides whether a newer release exists.
 * check_for_update fetches the body with a size limit and turns a non-2xx status into an error
 * with a preview of the page. It then reads the description, requires a non-blank version and an
 * https download address, and compares the parsed version triples. StepLog numbers each startup
 * step and labels a failure with the number that comes next; it writes nothing unless startup
 * logging is on.
 */
#include "services/update/update_check.h"

#include "lib/text.h"
#include "platform/https_get.h"
#include "platform/system_info.h"
#include "services/settings/settings_folders.h"
#include "services/update/http_status_text.h"
#include "services/update/remote_version.h"
#include "services/update/version_compare.h"

namespace bryl {

namespace {

constexpr std::size_t kPreviewCharacters = 200;
// Enough bytes for the preview of an error page; the rest is not read.
constexpr std::size_t kErrorBodyBytes = 4096;

class StepLog {
 public:
  StepLog(const UpdateCheckOptions& options, bool on) : options_(options), on_(on) {}

  void step(const std::string& text) {
    if (!on_) return;
    write("Updater startup step " + std::to_string(counter_) + ": " + text);
    // The counter advances after each written step, so after steps 1 to 3 a failure is labelled
    // step 4, the one that was under way.
    ++counter_;
  }
  void line(const std::string& text) {
    if (on_) write(text);
  }
  AppError failed(AppError error) {
    line("Updater startup step " + std::to_string(counter_) + ": FAILED — " + error.display());
    // The error comes back unchanged, so a caller can log and return it in one expression.
    return error;
  }

 private:
  void write(const std::string& text) {
    if (options_.log) options_.log(text);
  }
  // StepLog holds a reference, so the options must outlive it, as they do inside check_for_update.
  const UpdateCheckOptions& options_;
  bool on_;
  int counter_ = 1;
};

std::string program_path_text() {
  auto path = program_file();
  return path.ok() ? path.value().string() : "(unknown)";
}

struct Fetched {
  int status = 0;
  std::string body;
};

// The body bytes of version.json, or the failure text of the stage that failed.
Result<Fetched> fetch_version_json(const UpdateCheckOptions& options, const std::string& url) {
  Fetched fetched;
  bool too_large = false;
  platform::HttpSinks sinks;
  // Every status is accepted so that an error page's body can still be previewed; the body
  // callback uses the status to pick its limit.
  sinks.on_status = [&](int status) {
    fetched.status = status;
    return true;
  };
  sinks.on_body = [&](std::string_view piece) {
    const bool success = fetched.status >= 200 && fetched.status <= 299;
    // A 2xx body may grow to options.body_limit, and an error page is cut at 4096 bytes. For
    // example, with a 4096 limit, 4000 bytes held and a 200-byte piece, 96 bytes are kept and the
    // transfer stops.
    const std::size_t limit = success ? options.body_limit : kErrorBodyBytes;
    if (fetched.body.size() + piece.size() > limit) {
      fetched.body.append(piece.substr(0, limit - fetched.body.size()));
      // Only a success body that was cut counts as too large; an error page that was cut is simply
      // a preview.
      too_large = success;
      return false;
    }
    fetched.body.append(piece);
    return true;
  };
  const platform::HttpOutcome outcome = platform::https_get(url, options.timeout, sinks);
  if (outcome.failure) {
    const auto& failure = *outcome.failure;
    switch (failure.stage) {
      case platform::HttpStage::Setup:
        return AppError::message(failure.text);
      case platform::HttpStage::Request:
        return AppError::message("Cannot reach update server: " + failure.text);
      // A body that stopped early on a non-2xx status, including one stopped by the limit, is
      // returned as it stands, and the caller reports the status with its preview.
      case platform::HttpStage::Body:
        if (fetched.status < 200 || fetched.status > 299) {
          // Only a preview is wanted of an error page; a broken one counts as what arrived.
          return fetched;
        }
        return AppError::message("Cannot read version.json body: " +
                                 (too_large ? "version.json is larger than " +
                                                  std::to_string(options.body_limit) + " bytes"
                                            : failure.text));
    }
  }
  return fetched;
}

}  // namespace

std::string first_characters(std::string_view text, std::size_t count) {
  std::size_t i = 0;
  std::size_t chars = 0;
  while (i < text.size()) {
    // Bytes of the form 10xxxxxx continue a UTF-8 character, so only lead bytes are counted, and
    // the loop stops at the lead byte of character count+1. For example, "héllo" with count 2
    // stops before 'l' and gives "hé", which is 3 bytes.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      if (chars == count) break;
      ++chars;
    }
    ++i;
  }
  return std::string(text.substr(0, i));
}

Result<UpdateCheck> check_for_update(const UpdateCheckOptions& options, bool startup_log) {
  StepLog log(options, startup_log);
  const std::string& running = options.running_version;
  log.step("begin check — exe=" + program_path_text() + ", compiled_version=v" + running +
           ", os=" + platform::os_name());
  // No request is made here: the result holds the running version, no remote version and no
  // download address, and offers no update.
  if (!options.endpoint) {
    log.step("no update server configured — nothing to fetch");
    UpdateCheck none;
    none.info = UpdateInfo{running, "", false, "", true, kNoUpdateServerText};
    return none;
  }
  const std::string& endpoint = *options.endpoint;
  log.step("platform OK — fetching version.json");
  const std::string url = version_json_url(endpoint);
  log.step("GET " + url);
  log.step("HTTP client ready — sending request");
  auto fetched_result = fetch_version_json(options, url);
  if (!fetched_result.ok()) return log.failed(std::move(fetched_result).error());
  const Fetched& fetched = fetched_result.value();
  const std::string status_text = describe_http_status(fetched.status);
  log.step("HTTP response status=" + status_text);
  // A non-2xx answer fails here with the first 200 characters of the page, decoded as lossy UTF-8.
  if (fetched.status < 200 || fetched.status > 299) {
    return log.failed(AppError::message(
        "Update server returned HTTP " + status_text + " for version.json; body preview: " +
        first_characters(utf8_lossy(fetched.body), kPreviewCharacters)));
  }
  const std::string body = utf8_lossy(fetched.body);
  const std::string preview = first_characters(body, kPreviewCharacters);
  log.step("response body preview=" + preview);
  auto read = read_release_description(body);
  if (auto* err = std::get_if<ReadFailure>(&read)) {
    return log.failed(
        AppError::message("Invalid version.json: " + err->message + "; body preview: " + preview));
  }
  ReleaseDescription description = std::get<ReleaseDescription>(std::move(read));
  const RemoteVersionInfo& remote = description.info;
  // A version made only of white space counts as empty.
  if (trim_unicode(remote.version).empty()) {
    return log.failed(AppError::message("version.json has empty version"));
  }
  const std::string download_url = update_download_url(remote, endpoint);
  // The program file is run once it is in place: it never comes over plain HTTP or from disk.
  if (!is_https_address(download_url)) {
    return log.failed(AppError::message("Invalid version.json: url is not an https address (" +
                                        download_url + "); body preview: " + preview));
  }
  log.step("parsed version.json — remote=v" + remote.version + ", download_url=" + download_url);
  const VersionTriple local_triple = parse_version(running);
  const VersionTriple remote_triple = parse_version(remote.version);
  // Only a strictly greater remote triple makes an update available, and an equal one reports up
  // to date.
  const bool available = remote_triple > local_triple;
  log.step("semver compare — local=" + describe_triple(local_triple) + ", remote=" +
           describe_triple(remote_triple) + ", update_available=" + (available ? "true" : "false"));
  log.step(std::string("UI decision — button=") +
           (available ? "show Update button" : "hidden (remote not newer than current)"));
  const std::string message = available ? "Update available: " + running + " -> " + remote.version
                                        : "Already up to date (v" + running + ").";
  log.line("Updater startup summary: current=v" + running + ", remote=v" + remote.version +
           ", update_available=" + (available ? "true" : "false") +
           ", supported=true, message=" + message);
  UpdateCheck check;
  check.info = UpdateInfo{running, remote.version, available, download_url, true, message};
  // The signature travels with the check, so apply_update can verify the download against it.
  check.signature = std::move(description.signature);
  return check;
}

}  // namespace bryl
