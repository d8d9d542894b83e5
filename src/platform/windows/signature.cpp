// bcrypt has no Ed25519, so the Windows edition signs and checks with the portable ref10 code
// that the cross build compiles; keys are read from the same PEM files OpenSSL writes.
#include "platform/signature.h"

#include <ed25519.h>

#include <array>
#include <optional>

#include "platform/cipher.h"

namespace bryl::platform {

namespace {

constexpr std::size_t kKeyBytes = 32;

// The whole DER of an Ed25519 key but its last 32 bytes: SubjectPublicKeyInfo and the PKCS#8
// form OpenSSL writes for a private key.
constexpr std::string_view kPublicKeyDerPrefix{"\x30\x2a\x30\x05\x06\x03\x2b\x65\x70\x03\x21\x00",
                                               12};
constexpr std::string_view kPrivateKeyDerPrefix{
    "\x30\x2e\x02\x01\x00\x30\x05\x06\x03\x2b\x65\x70\x04\x22\x04\x20", 16};

// The 32 key bytes of the one PEM block labelled `label`, when it holds an Ed25519 key.
std::optional<std::string> key_bytes(std::string_view pem, std::string_view label,
                                     std::string_view der_prefix) {
  const std::string begin = "-----BEGIN " + std::string(label) + "-----";
  const std::string end = "-----END " + std::string(label) + "-----";
  const auto start = pem.find(begin);
  if (start == std::string_view::npos) return std::nullopt;
  const auto body_start = start + begin.size();
  const auto stop = pem.find(end, body_start);
  if (stop == std::string_view::npos) return std::nullopt;
  std::string body;
  for (char c : pem.substr(body_start, stop - body_start)) {
    if (c != '\r' && c != '\n' && c != ' ' && c != '\t') body += c;
  }
  auto der = base64_decode(body);
  if (!der || der->size() != der_prefix.size() + kKeyBytes ||
      std::string_view(*der).substr(0, der_prefix.size()) != der_prefix) {
    return std::nullopt;
  }
  return der->substr(der_prefix.size());
}

const unsigned char* bytes(std::string_view s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

}  // namespace

Result<bool> ed25519_verify(std::string_view public_key_pem, std::string_view message,
                            std::string_view signature) {
  auto key = key_bytes(public_key_pem, "PUBLIC KEY", kPublicKeyDerPrefix);
  if (!key) return AppError::message("The release key is not an Ed25519 public key");
  if (signature.size() != kEd25519SignatureBytes) return false;
  return ::ed25519_verify(bytes(signature), bytes(message), message.size(), bytes(*key)) == 1;
}

Result<std::string> ed25519_sign(std::string_view private_key_pem, std::string_view message) {
  auto seed = key_bytes(private_key_pem, "PRIVATE KEY", kPrivateKeyDerPrefix);
  if (!seed) return AppError::message("The key is not an Ed25519 private key in PEM form");
  std::array<unsigned char, kKeyBytes> public_key{};
  std::array<unsigned char, 64> expanded{};
  ed25519_create_keypair(public_key.data(), expanded.data(), bytes(*seed));
  std::string out(kEd25519SignatureBytes, '\0');
  ::ed25519_sign(reinterpret_cast<unsigned char*>(out.data()), bytes(message), message.size(),
                 public_key.data(), expanded.data());
  return out;
}

}  // namespace bryl::platform
