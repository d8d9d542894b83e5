/*
 * Checks the arguments of the cipher calls and sizes their output buffers. The work itself goes to
 * the system's crypto library through cipher_backend, and each false answer becomes an AppError
 * with a fixed text. Sealed text is the ciphertext followed by the 16-byte tag, so seal writes
 * both into one buffer and open_sealed splits them again.
 */
#include "platform/cipher.h"

#include "platform/common/cipher_backend.h"

namespace bryl::platform {

namespace {

AppError crypto_error(const char* what) {
  return AppError::message(std::string(what));
}

}  // namespace

Result<std::string> random_bytes(std::size_t count) {
  std::string out(count, '\0');
  if (!cipher_backend::fill_random(out)) {
    return crypto_error("The system could not provide random bytes");
  }
  return out;
}

Result<std::string> seal(std::string_view key, std::string_view nonce, std::string_view aad,
                         std::string_view plain) {
  if (key.size() != kCipherKeyBytes || nonce.size() != kCipherNonceBytes) {
    return crypto_error("Invalid cipher key or nonce");
  }
  // GCM ciphertext is as long as the plaintext, so 5 plain bytes need a 21-byte buffer.
  std::string out(plain.size() + kCipherTagBytes, '\0');
  if (!cipher_backend::gcm_seal(key, nonce, aad, plain, out)) {
    return crypto_error("Encryption failed");
  }
  return out;
}

Result<std::string> open_sealed(std::string_view key, std::string_view nonce, std::string_view aad,
                                std::string_view sealed) {
  // A text shorter than the tag cannot hold one, so it is refused before the split below.
  if (key.size() != kCipherKeyBytes || nonce.size() != kCipherNonceBytes ||
      sealed.size() < kCipherTagBytes) {
    return crypto_error("Invalid cipher key, nonce or text");
  }
  const std::size_t body = sealed.size() - kCipherTagBytes;
  std::string out(body, '\0');
  if (!cipher_backend::gcm_open(key, nonce, aad, sealed.substr(0, body), sealed.substr(body),
                                out)) {
    return crypto_error("Decryption failed");
  }
  return out;
}

Result<std::string> pbkdf2_sha256(std::string_view password, std::string_view salt,
                                  std::uint32_t iterations, std::size_t length) {
  std::string out(length, '\0');
  if (!cipher_backend::pbkdf2_sha256(password, salt, iterations, out)) {
    return crypto_error("Key derivation failed");
  }
  return out;
}

}  // namespace bryl::platform
