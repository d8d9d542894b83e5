/*
 * Stores and checks the row-deletion password as a PBKDF2-SHA256 hash. Saving draws a fresh salt,
 * derives a 32-byte hash, and writes the algorithm, iterations, salt and hash as JSON. Checking
 * reads that record back, validates every field, and compares a hash of the typed text against the
 * stored one.
 */
#include "services/db/row_delete_password.h"

#include <nlohmann/json.hpp>
#include <variant>

#include "lib/json_record.h"
#include "platform/cipher.h"
#include "services/files/atomic_file.h"
#include "services/settings/settings_folders.h"

namespace bryl {

namespace {

constexpr const char* kAlgorithm = "pbkdf2-sha256";
constexpr std::size_t kSaltBytes = 16;
constexpr std::size_t kHashBytes = 32;
// A damaged or hostile file must not keep a deletion busy for minutes.
constexpr std::uint32_t kMaxIterations = 10000000;

// The stored record as read; salt and hash are still base64 text here.
struct StoredPassword {
  std::string algorithm;
  std::uint32_t iterations = 0;
  std::string salt;
  std::string hash;
};

}  // namespace

template <>
struct RecordTraits<StoredPassword> {
  using T = StoredPassword;
  static constexpr const char* name = "StoredPassword";
  // All four members are required, so a record missing any of them reads as a ReadFailure.
  static constexpr auto fields = std::make_tuple(
      required_field("algorithm", &T::algorithm), required_field("iterations", &T::iterations),
      required_field("salt", &T::salt), required_field("hash", &T::hash));
};

namespace {

AppError unreadable(const std::string& why) {
  return AppError::message(std::string("Deletion password setting cannot be read: ") + why);
}

Result<std::string> derive(std::string_view password, std::string_view salt,
                           std::uint32_t iterations) {
  auto derived = platform::pbkdf2_sha256(password, salt, iterations, kHashBytes);
  // Any failure of the platform hash is reported with one fixed message.
  if (!derived.ok()) return AppError::message("The deletion password could not be hashed");
  return derived;
}

}  // namespace

Status save_row_delete_password(std::string_view password, std::uint32_t iterations) {
  if (password.empty()) return AppError::message("The deletion password must not be empty");
  // Example: 600000 passes, while 0 or 10000001 is refused before anything is written.
  if (iterations == 0 || iterations > kMaxIterations) {
    return AppError::message("Invalid number of hash iterations");
  }
  BRYL_TRY(folder, program_config_folder());
  // A new salt on every save, so saving the same password twice stores different hashes.
  BRYL_TRY(salt, platform::random_bytes(kSaltBytes));
  BRYL_TRY(hash, derive(password, salt, iterations));
  nlohmann::ordered_json stored = {{"algorithm", kAlgorithm},
                                   {"iterations", iterations},
                                   {"salt", platform::base64_encode(salt)},
                                   {"hash", platform::base64_encode(hash)}};
  return write_settings_file(folder / kRowDeletePasswordFile, stored.dump(2));
}

Result<bool> row_delete_password_matches(std::string_view typed) {
  BRYL_TRY(text, read_config_file(kRowDeletePasswordFile));
  // No file means no password is set, which is an error, not a mismatch.
  if (!text) return AppError::message(kRowDeletePasswordNotSet);
  auto read = read_record_text<StoredPassword>(*text);
  if (auto* failure = std::get_if<ReadFailure>(&read)) return unreadable(failure->message);
  const auto& stored = std::get<StoredPassword>(read);
  if (stored.algorithm != kAlgorithm) return unreadable("unknown algorithm " + stored.algorithm);
  if (stored.iterations == 0 || stored.iterations > kMaxIterations) {
    return unreadable("invalid number of iterations");
  }
  auto salt = platform::base64_decode(stored.salt);
  auto hash = platform::base64_decode(stored.hash);
  // Everything is validated before deriving, so a damaged file answers an error instead of a
  // silent false. The salt may have any non-empty length, but the hash must be exactly 32 bytes.
  if (!salt || salt->empty() || !hash || hash->size() != kHashBytes) {
    return unreadable("invalid salt or hash");
  }
  BRYL_TRY(derived, derive(typed, *salt, stored.iterations));
  // Constant-time comparison, so the time taken does not depend on how many leading bytes match.
  return platform::equal_in_constant_time(derived, *hash);
}

}  // namespace bryl
