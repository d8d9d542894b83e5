/*
 * Downloads, verifies and stages a new program file. apply_update runs the update check again and
 * refuses system installs and folders it cannot write into. It then streams the download to the
 * new file's path, removes that file when it is too small or its Ed25519 signature fails, and
 * copies the running program's permissions onto it. Last, it writes the platform's replace script
 * and hands it to the caller's start_script, which swaps the files later; the running program file
 * is not touched here.
 */
#include "services/update/update_apply.h"

#include <system_error>

#include "lib/text.h"
#include "platform/cipher.h"
#include "platform/https_get.h"
#include "platform/signature.h"
#include "services/files/atomic_file.h"
#include "services/files/file_bytes.h"
#include "services/update/http_status_text.h"
#include "services/update/update_paths.h"

namespace bryl {

namespace fs = std::filesystem;

namespace {

// With no log callback set, every line is dropped.
void log_line(const UpdateApplyOptions& options, const std::string& text) {
  if (options.check.log) options.check.log(text);
}

AppError verification_failed(const std::string& reason) {
  return AppError::message("The downloaded file failed verification (" + reason +
                           ") and was deleted.");
}

// Streams the body into the new file; a failure leaves no partial file behind.
Status download_to(const std::string& url, const fs::path& new_file,
                   std::chrono::milliseconds timeout) {
  // `failure` keeps the reason from the status callback or from the request's outcome, and it is
  // what the writer returns to replace_file.
  std::optional<AppError> failure;
  Status written = replace_file(new_file, [&](FileSink& sink) -> Status {
    std::optional<AppError> write_error;
    platform::HttpSinks sinks;
    sinks.on_status = [&](int status) {
      // Only a 2xx status lets the body through. Returning false stops the transfer, so a 404
      // yields "Download HTTP 404 Not Found from <url>".
      if (status >= 200 && status <= 299) return true;
      failure = AppError::message("Download HTTP " + describe_http_status(status) + " from " + url);
      return false;
    };
    sinks.on_body = [&](std::string_view piece) {
      Status s = sink.write(piece);
      if (!s.ok()) write_error = std::move(s).error();
      // A failed write stops the transfer, and its error takes precedence over whatever failure
      // the aborted transfer reports next.
      return !write_error;
    };
    const platform::HttpOutcome outcome = platform::https_get(url, timeout, sinks);
    if (write_error) {
      failure = *write_error;
    } else if (outcome.failure) {
      // Each stage gets its own prefix, and setup failures are passed on as their bare text.
      switch (outcome.failure->stage) {
        case platform::HttpStage::Setup:
          failure = AppError::message(outcome.failure->text);
          break;
        case platform::HttpStage::Request:
          failure = AppError::message("Download failed: " + outcome.failure->text);
          break;
        case platform::HttpStage::Body:
          failure = AppError::message("Download read failed: " + outcome.failure->text);
          break;
      }
    }
    if (failure) return *failure;
    return ok_status();
  });
  return written;
}

}  // namespace

Status verify_release_file(const fs::path& file, const std::optional<std::string>& signature,
                           const std::string& public_key_pem) {
  // A missing or blank signature refuses the file before anything is decoded or read.
  if (!signature || is_blank(*signature)) {
    return verification_failed("the release carries no signature");
  }
  auto raw = platform::base64_decode(trim_unicode(*signature));
  if (!raw) return verification_failed("the signature is not base64");
  // The decoded signature must be exactly the Ed25519 signature length before the file is read at
  // all.
  if (raw->size() != platform::kEd25519SignatureBytes) {
    return verification_failed("the signature is " + std::to_string(raw->size()) + " bytes, not " +
                               std::to_string(platform::kEd25519SignatureBytes));
  }
  BRYL_TRY(bytes, read_file_bytes(file));
  // Two outcomes are told apart: an error of the verification itself becomes the reason, and a
  // plain mismatch gets its own reason.
  auto verified = platform::ed25519_verify(public_key_pem, bytes, *raw);
  if (!verified.ok()) return verification_failed(verified.error().display());
  if (!verified.value()) return verification_failed("the signature does not match the file");
  return ok_status();
}

Result<ApplyUpdateResult> apply_update(const UpdateApplyOptions& options) {
  // The check runs again without startup logging, so the version, download address and signature
  // used are the ones fetched now.
  BRYL_TRY(check, check_for_update(options.check, false));
  const UpdateInfo& info = check.info;
  if (!info.update_available) {
    log_line(options, "Updater apply: rejected — " + info.message);
    return AppError::message(info.message);
  }
  BRYL_TRY(program, options.program_path());
  const fs::path folder = program.parent_path();
  if (is_system_install_path(program)) {
    return AppError::message(
        "Auto-update cannot replace a system install (/usr, /opt, /bin). Run BRYL from a user "
        "folder such as ~/Velnor.");
  }
  if (!can_write_beside(folder)) {
    return AppError::message("Cannot write beside the running app (" + folder.string() +
                             "). Run BRYL from a user-writable folder such as ~/Velnor.");
  }
  const UpdatePaths paths =
      derive_update_paths(program, info.current_version, platform::replace_script_file_name());
  log_line(options, "Updater: downloading " + info.download_url + " -> " + paths.new_file.string());
  if (Status downloaded = download_to(info.download_url, paths.new_file, options.download_timeout);
      !downloaded.ok()) {
    log_line(options, "Updater apply: download failed — " + downloaded.error().display());
    return std::move(downloaded).error();
  }
  // The size check runs before verification. A file under kSmallestProgramBytes (1,000,000 bytes),
  // such as a short error page, is removed without being read.
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(paths.new_file, ec);
  if (ec) return AppError::io(ec);
  if (size < kSmallestProgramBytes) {
    fs::remove(paths.new_file, ec);
    return AppError::message("Downloaded file looks invalid (" + std::to_string(size) +
                             " bytes). Check server file.");
  }
  if (Status verified =
          verify_release_file(paths.new_file, check.signature, options.release_public_key_pem);
      !verified.ok()) {
    // A file that fails verification is removed before the error is returned.
    fs::remove(paths.new_file, ec);
    return std::move(verified).error();
  }
  // The new file starts as the program did: same permissions, so it can be run.
  const auto mode = fs::status(program, ec).permissions();
  // If the program's status cannot be read, `ec` skips the copy and becomes the returned error.
  if (!ec) fs::permissions(paths.new_file, mode, ec);
  if (ec) return AppError::io(ec);
  fs::create_directories(paths.archive_folder, ec);
  if (ec) return AppError::io(ec);
  const platform::ReplacePaths replace{paths.target, paths.new_file, paths.archived_file,
                                       paths.target};
  // The script is written in full before it is started, and starting it is the last step that can
  // fail, so no error follows a scheduled swap.
  BRYL_TRY(script_text, platform::replace_script_for(replace));
  BRYL_TRY_STATUS(replace_file_contents(paths.script, script_text));
  BRYL_TRY_STATUS(options.start_script(paths.script, replace));
  log_line(options, "Updater: scheduled replace. Current v" + info.current_version + " -> v" +
                        info.latest_version + ", archive " + paths.archive_folder.string());
  return ApplyUpdateResult{"Downloaded v" + info.latest_version +
                           ". App will restart and archive the old file to Version_" +
                           info.current_version + "."};
}

}  // namespace bryl
