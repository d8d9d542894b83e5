/*
 * Implements the platform cipher backend on OpenSSL: random bytes, AES-256-GCM sealing and
 * opening, PBKDF2-HMAC-SHA256 key derivation, constant-time comparison and Base64. Callers size
 * each output string before the call. The backend writes into that string through the bytes()
 * casts, then trims it to the length actually produced. Each GCM call builds its own context, held
 * by a unique_ptr so it is freed on every return path. Additional data is fed before the text, so
 * it is authenticated but not encrypted.
 */
#include "platform/cipher.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>
#include <optional>

#include "platform/common/cipher_backend.h"

namespace bryl::platform {

namespace {

using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// Views a string's storage as the unsigned bytes OpenSSL takes; this mutable form lets OpenSSL
// write into an output the caller has already sized.
unsigned char* bytes(std::string& s) {
  return reinterpret_cast<unsigned char*>(s.data());
}
const unsigned char* bytes(std::string_view s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

}  // namespace

namespace cipher_backend {

// Fills every byte already allocated in out, so the caller picks the length by sizing out first;
// true only when RAND_bytes reports 1.
bool fill_random(std::string& out) {
  return RAND_bytes(bytes(out), static_cast<int>(out.size())) == 1;
}

// Expects out to be sized to at least plain.size() plus kCipherTagBytes: GCM adds no padding, so
// the ciphertext is as long as the plaintext and the tag is written right after it, and on success
// out is trimmed to exactly that length.
bool gcm_seal(std::string_view key, std::string_view nonce, std::string_view aad,
              std::string_view plain, std::string& out) {
  CipherCtx ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  int len = 0;
  int total = 0;
  bool ok = ctx && EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, bytes(key),
                                      bytes(nonce)) == 1;
  ok = ok && EVP_EncryptUpdate(ctx.get(), nullptr, &len, bytes(aad), static_cast<int>(aad.size()));
  ok = ok && EVP_EncryptUpdate(ctx.get(), bytes(out), &len, bytes(plain),
                               static_cast<int>(plain.size())) == 1;
  total = len;
  // Final writes after the bytes Update already produced, so total advances past both before the
  // tag is placed.
  ok = ok && EVP_EncryptFinal_ex(ctx.get(), bytes(out) + total, &len) == 1;
  total += len;
  ok = ok && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kCipherTagBytes,
                                 bytes(out) + total) == 1;
  if (!ok) return false;
  out.resize(static_cast<std::size_t>(total) + kCipherTagBytes);
  return true;
}

// Expects out to be sized to at least body.size(); the tag arrives separately from the body, and
// false is returned whenever any step fails, including a tag that does not match.
bool gcm_open(std::string_view key, std::string_view nonce, std::string_view aad,
              std::string_view body, std::string_view tag, std::string& out) {
  // SET_TAG takes a mutable pointer, so the read-only view is copied into owned storage first.
  std::string tag_copy(tag);
  CipherCtx ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  int len = 0;
  int total = 0;
  bool ok = ctx && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, bytes(key),
                                      bytes(nonce)) == 1;
  ok = ok && EVP_DecryptUpdate(ctx.get(), nullptr, &len, bytes(aad), static_cast<int>(aad.size()));
  ok = ok && EVP_DecryptUpdate(ctx.get(), bytes(out), &len, bytes(body),
                               static_cast<int>(body.size())) == 1;
  total = len;
  // The expected tag must be set before Final, because Final is where GCM checks it.
  ok = ok &&
       EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kCipherTagBytes, bytes(tag_copy)) == 1;
  ok = ok && EVP_DecryptFinal_ex(ctx.get(), bytes(out) + total, &len) == 1;
  if (!ok) return false;
  out.resize(static_cast<std::size_t>(total + len));
  return true;
}

// Derives exactly out.size() bytes, so the caller chooses the key length by sizing out beforehand.
bool pbkdf2_sha256(std::string_view password, std::string_view salt, std::uint32_t iterations,
                   std::string& out) {
  return PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), bytes(salt),
                           static_cast<int>(salt.size()), static_cast<int>(iterations),
                           EVP_sha256(), static_cast<int>(out.size()), bytes(out)) == 1;
}

}  // namespace cipher_backend

// Sizes are compared first because CRYPTO_memcmp needs equal lengths; only the content comparison
// is constant-time, and a length mismatch returns at once.
bool equal_in_constant_time(std::string_view a, std::string_view b) {
  return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string base64_encode(std::string_view in) {
  // Four characters per started group of three bytes, plus one for the NUL that EVP_EncodeBlock
  // writes; e.g. 5 bytes give 4 * ((5 + 2) / 3) + 1 = 9.
  std::string out(4 * ((in.size() + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(bytes(out), bytes(in), static_cast<int>(in.size()));
  // The returned count excludes the NUL, so this resize drops it.
  out.resize(static_cast<std::size_t>(n));
  return out;
}

std::optional<std::string> base64_decode(std::string_view text) {
  // Text whose length is not a multiple of four, such as unpadded Base64, is rejected before
  // decoding.
  if (text.size() % 4 != 0) return std::nullopt;
  // Four characters decode to three bytes; e.g. 8 characters need 6 bytes, and one spare is
  // allocated.
  std::string out(3 * text.size() / 4 + 1, '\0');
  int n = EVP_DecodeBlock(bytes(out), bytes(text), static_cast<int>(text.size()));
  if (n < 0) return std::nullopt;
  std::size_t size = static_cast<std::size_t>(n);
  // EVP_DecodeBlock counts padding as zero bytes.
  if (!text.empty() && text.back() == '=') --size;
  // Example: 8 characters ending in '==' make EVP_DecodeBlock return 6, and the two checks reduce
  // that to 4.
  if (text.size() > 1 && text[text.size() - 2] == '=') --size;
  out.resize(size);
  return out;
}

}  // namespace bryl::platform
