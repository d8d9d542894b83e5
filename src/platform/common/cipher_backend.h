// What each system's crypto library does for platform/cipher.h. The checks of the arguments and
// the texts of the failures are common/cipher.cpp's; these only answer whether the library did
// its part.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace bryl::platform::cipher_backend {

// Fills `out` whole with random bytes.
bool fill_random(std::string& out);
// AES-256-GCM of `plain` into `out`, sized for the text and the tag after it.
bool gcm_seal(std::string_view key, std::string_view nonce, std::string_view aad,
              std::string_view plain, std::string& out);
// Opens `body` with `tag` into `out`, sized for the body; false when the tag does not match.
bool gcm_open(std::string_view key, std::string_view nonce, std::string_view aad,
              std::string_view body, std::string_view tag, std::string& out);
// PBKDF2 with HMAC-SHA256 into `out`, sized for the length wanted.
bool pbkdf2_sha256(std::string_view password, std::string_view salt, std::uint32_t iterations,
                   std::string& out);

}  // namespace bryl::platform::cipher_backend
