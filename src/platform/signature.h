// Ed25519 signatures of release files, from the system's crypto library.
#pragma once

#include <string>
#include <string_view>

#include "lib/result.h"

namespace bryl::platform {

inline constexpr std::size_t kEd25519SignatureBytes = 64;

// True when `signature` (raw bytes) signs `message` under the PEM public key; a key that cannot
// be read is an error, a signature that does not match is false.
Result<bool> ed25519_verify(std::string_view public_key_pem, std::string_view message,
                            std::string_view signature);

// The raw signature of `message` under the PEM private key.
Result<std::string> ed25519_sign(std::string_view private_key_pem, std::string_view message);

}  // namespace bryl::platform
