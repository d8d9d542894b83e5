// Authenticated encryption and randomness, from the system's crypto library.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "lib/result.h"

namespace bryl::platform {

inline constexpr std::size_t kCipherKeyBytes = 32;
inline constexpr std::size_t kCipherNonceBytes = 12;
inline constexpr std::size_t kCipherTagBytes = 16;

Result<std::string> random_bytes(std::size_t count);

// AES-256-GCM: returns ciphertext followed by the tag.
Result<std::string> seal(std::string_view key, std::string_view nonce, std::string_view aad,
                         std::string_view plain);
// Fails when the tag does not match: wrong key, or the text was changed.
Result<std::string> open_sealed(std::string_view key, std::string_view nonce, std::string_view aad,
                                std::string_view sealed);

// PBKDF2 with HMAC-SHA256: `length` bytes derived from the password and salt.
Result<std::string> pbkdf2_sha256(std::string_view password, std::string_view salt,
                                  std::uint32_t iterations, std::size_t length);
// Equal length and content, in a time that does not tell where they differ.
bool equal_in_constant_time(std::string_view a, std::string_view b);

std::string base64_encode(std::string_view bytes);
std::optional<std::string> base64_decode(std::string_view text);

}  // namespace bryl::platform
