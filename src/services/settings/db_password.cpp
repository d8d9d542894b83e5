/*
 * Seals and opens the db.json password under a line key kept base64-encoded in db.key. Protecting
 * reads the key in the given folder or creates it; revealing only reads it through
 * read_config_file. The stored form is the prefix followed by base64 of the nonce and then the
 * sealed bytes.
 */
#include "services/settings/db_password.h"

#include <cerrno>
#include <cstring>
#include <system_error>

#include "lib/text.h"
#include "platform/cipher.h"
#include "platform/files.h"
#include "services/settings/settings_folders.h"

namespace bryl {

namespace fs = std::filesystem;

namespace {

// Binds a sealed password to its place, so it cannot be moved into another setting.
constexpr std::string_view kAad = "db.json pass";

Result<std::string> decode_key(const std::string& text) {
  // Trimming drops the newline written when the key was created; a bad encoding or a wrong length
  // reads as damaged.
  auto key = platform::base64_decode(trim_unicode(text));
  if (!key || key->size() != platform::kCipherKeyBytes) {
    return AppError::message(std::string("The key file ") + kLineKeyFileName +
                             " is damaged; save the database settings again");
  }
  return *key;
}

Result<std::string> load_or_create_key(const fs::path& folder) {
  const fs::path path = folder / kLineKeyFileName;
  // An existing key is always reused, so passwords sealed earlier still open.
  if (auto text = read_utf8_file(path)) return decode_key(*text);
  BRYL_TRY(fresh, platform::random_bytes(platform::kCipherKeyBytes));
  // Created exclusively: when another save made the key meanwhile, that key wins.
  if (!platform::create_new_file(path, platform::base64_encode(fresh) + "\n")) {
    if (auto text = read_utf8_file(path)) return decode_key(*text);
    // Neither created nor readable: reported as an I/O error from errno.
    return AppError::io(std::error_code(errno, std::generic_category()));
  }
  return fresh;
}

}  // namespace

bool is_protected_password(const std::string& stored) {
  // rfind from position 0 only tests for the prefix at the start.
  return stored.rfind(kProtectedPasswordPrefix, 0) == 0;
}

Result<std::string> protect_password(const std::string& password, const fs::path& config_folder) {
  BRYL_TRY(key, load_or_create_key(config_folder));
  BRYL_TRY(nonce, platform::random_bytes(platform::kCipherNonceBytes));
  BRYL_TRY(sealed, platform::seal(key, nonce, kAad, password));
  // The nonce has a fixed length, so reveal_password splits the blob at kCipherNonceBytes.
  return std::string(kProtectedPasswordPrefix) + platform::base64_encode(nonce + sealed);
}

Result<std::string> reveal_password(const std::string& stored) {
  // Any text without the prefix is taken as a password in clear.
  if (!is_protected_password(stored)) return stored;
  BRYL_TRY(key_text, read_config_file(kLineKeyFileName));
  if (!key_text) {
    return AppError::message(std::string("The database password is protected but the key file ") +
                             kLineKeyFileName + " is missing beside db.json");
  }
  BRYL_TRY(key, decode_key(*key_text));
  auto blob = platform::base64_decode(
      std::string_view(stored).substr(std::strlen(kProtectedPasswordPrefix)));
  // A blob shorter than nonce plus tag cannot hold a sealed value.
  if (!blob || blob->size() < platform::kCipherNonceBytes + platform::kCipherTagBytes) {
    return AppError::message("The protected database password in db.json is damaged");
  }
  auto plain = platform::open_sealed(key, blob->substr(0, platform::kCipherNonceBytes), kAad,
                                     blob->substr(platform::kCipherNonceBytes));
  // A wrong key, changed bytes or a different kAad all fail to open and give this one message.
  if (!plain.ok()) {
    return AppError::message(std::string("The database password in db.json does not match the key "
                                         "file ") +
                             kLineKeyFileName);
  }
  return std::move(plain).value();
}

}  // namespace bryl
