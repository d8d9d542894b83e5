// Authenticated encryption and randomness, from the system's crypto library.
#pragma once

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

std::string base64_encode(std::string_view bytes);
std::optional<std::string> base64_decode(std::string_view text);

}  // namespace bryl::platform
