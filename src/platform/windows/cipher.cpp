/*
 * Supplies the cipher backend on Windows through BCrypt: random bytes, AES-256-GCM sealing and
 * opening, and PBKDF2 with HMAC-SHA256, plus a constant-time comparison and standard padded
 * base64. Each GCM call builds a fresh key handle through GcmKey and describes nonce, associated
 * data and tag in one mode-info block. The backend functions write into an out string the caller
 * has already sized; none of them resize it.
 */
#include "platform/cipher.h"

#include <windows.h>
// bcrypt.h needs the Windows types first.
#include <bcrypt.h>

#include "platform/common/cipher_backend.h"

namespace bryl::platform {

namespace {

// BCrypt's status codes: negative values are failures.
bool succeeded(NTSTATUS status) {
  return status >= 0;
}

UCHAR* bytes(std::string& s) {
  return reinterpret_cast<UCHAR*>(s.data());
}
UCHAR* bytes(std::string_view s) {
  return reinterpret_cast<UCHAR*>(const_cast<char*>(s.data()));
}

// An AES-256-GCM key handle, closed with its algorithm handle.
class GcmKey {
 public:
  explicit GcmKey(std::string_view key) {
    if (!succeeded(BCryptOpenAlgorithmProvider(&algorithm_, BCRYPT_AES_ALGORITHM, nullptr, 0))) {
      algorithm_ = nullptr;
      return;
    }
    // sizeof on the wide literal counts its terminating wide null along with the characters.
    if (!succeeded(
            BCryptSetProperty(algorithm_, BCRYPT_CHAINING_MODE,
                              reinterpret_cast<UCHAR*>(const_cast<wchar_t*>(BCRYPT_CHAIN_MODE_GCM)),
                              sizeof(BCRYPT_CHAIN_MODE_GCM), 0)) ||
        !succeeded(BCryptGenerateSymmetricKey(algorithm_, &key_, nullptr, 0, bytes(key),
                                              static_cast<ULONG>(key.size()), 0))) {
      // When the provider opened but the mode or key failed, only key_ is cleared: the destructor
      // still closes the provider, and get() returns null so callers stop.
      key_ = nullptr;
    }
  }
  ~GcmKey() {
    if (key_) BCryptDestroyKey(key_);
    if (algorithm_) BCryptCloseAlgorithmProvider(algorithm_, 0);
  }
  // Copying is deleted so that each handle is destroyed exactly once.
  GcmKey(const GcmKey&) = delete;
  GcmKey& operator=(const GcmKey&) = delete;
  BCRYPT_KEY_HANDLE get() const { return key_; }

 private:
  BCRYPT_ALG_HANDLE algorithm_ = nullptr;
  BCRYPT_KEY_HANDLE key_ = nullptr;
};

BCRYPT_AUTHENTICATED_CIPHER_MODE_INFO mode_info(std::string_view nonce, std::string_view aad,
                                                UCHAR* tag) {
  BCRYPT_AUTHENTICATED_CIPHER_MODE_INFO info;
  BCRYPT_INIT_AUTH_MODE_INFO(info);
  info.pbNonce = bytes(nonce);
  info.cbNonce = static_cast<ULONG>(nonce.size());
  // Empty associated data is passed as a null pointer with length 0.
  info.pbAuthData = aad.empty() ? nullptr : bytes(aad);
  info.cbAuthData = static_cast<ULONG>(aad.size());
  info.pbTag = tag;
  // The tag pointer must reach kCipherTagBytes writable bytes: sealing writes the tag there,
  // opening reads it from there.
  info.cbTag = kCipherTagBytes;
  return info;
}

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Maps a character of kAlphabet to its index 0 to 63, and anything else, '=' included, to -1.
int sextet(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

namespace cipher_backend {

// Fills all of out's current length; an empty out asks for zero bytes.
bool fill_random(std::string& out) {
  return succeeded(BCryptGenRandom(nullptr, bytes(out), static_cast<ULONG>(out.size()),
                                   BCRYPT_USE_SYSTEM_PREFERRED_RNG));
}

bool gcm_seal(std::string_view key, std::string_view nonce, std::string_view aad,
              std::string_view plain, std::string& out) {
  GcmKey handle(key);
  if (!handle.get()) return false;
  // out must already hold plain.size() + kCipherTagBytes bytes: the ciphertext goes at its start
  // and the tag right after, so 10 plain bytes fill bytes 0 to 9 and the tag starts at byte 10.
  auto info = mode_info(nonce, aad, bytes(out) + plain.size());
  ULONG written = 0;
  // Empty plaintext passes null buffers so that only the tag is produced; success also needs every
  // plaintext byte to have been written.
  return succeeded(BCryptEncrypt(handle.get(), plain.empty() ? nullptr : bytes(plain),
                                 static_cast<ULONG>(plain.size()), &info, nullptr, 0,
                                 plain.empty() ? nullptr : bytes(out),
                                 static_cast<ULONG>(plain.size()), &written, 0)) &&
         written == plain.size();
}

bool gcm_open(std::string_view key, std::string_view nonce, std::string_view aad,
              std::string_view body, std::string_view tag, std::string& out) {
  GcmKey handle(key);
  if (!handle.get()) return false;
  // mode_info takes a mutable tag pointer, so the tag is copied into a buffer of its own.
  std::string tag_copy(tag);
  auto info = mode_info(nonce, aad, bytes(tag_copy));
  ULONG written = 0;
  const std::size_t size = body.size();
  // A wrong key, nonce, associated data or tag makes the decrypt fail and the function return
  // false; out must hold body.size() bytes beforehand.
  return succeeded(BCryptDecrypt(
             handle.get(), size ? bytes(body) : nullptr, static_cast<ULONG>(size), &info, nullptr,
             0, size ? bytes(out) : nullptr, static_cast<ULONG>(size), &written, 0)) &&
         written == size;
}

bool pbkdf2_sha256(std::string_view password, std::string_view salt, std::uint32_t iterations,
                   std::string& out) {
  BCRYPT_ALG_HANDLE hmac = nullptr;
  if (!succeeded(BCryptOpenAlgorithmProvider(&hmac, BCRYPT_SHA256_ALGORITHM, nullptr,
                                             BCRYPT_ALG_HANDLE_HMAC_FLAG))) {
    return false;
  }
  // The derived length is out's current size; the provider is closed before the status is looked
  // at, so neither path leaves it open.
  const NTSTATUS status = BCryptDeriveKeyPBKDF2(
      hmac, bytes(password), static_cast<ULONG>(password.size()), bytes(salt),
      static_cast<ULONG>(salt.size()), iterations, bytes(out), static_cast<ULONG>(out.size()), 0);
  BCryptCloseAlgorithmProvider(hmac, 0);
  return succeeded(status);
}

}  // namespace cipher_backend

bool equal_in_constant_time(std::string_view a, std::string_view b) {
  // Only a length difference returns early; for equal lengths every byte is visited and the
  // differences are ORed together, so the time depends on the length alone.
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  }
  return diff == 0;
}

std::string base64_encode(std::string_view in) {
  std::string out;
  // Four characters per started group of three bytes: 5 bytes reserve 4 * 2 = 8.
  out.reserve(4 * ((in.size() + 2) / 3));
  for (std::size_t i = 0; i < in.size(); i += 3) {
    const std::size_t n = in.size() - i < 3 ? in.size() - i : 3;
    std::uint32_t group = static_cast<unsigned char>(in[i]) << 16;
    if (n > 1) group |= static_cast<unsigned char>(in[i + 1]) << 8;
    if (n > 2) group |= static_cast<unsigned char>(in[i + 2]);
    out += kAlphabet[(group >> 18) & 63];
    out += kAlphabet[(group >> 12) & 63];
    // Example: "M" (0x4D) gives group 0x4D0000 and sextets 19 and 16, so the output is "TQ==".
    out += n > 1 ? kAlphabet[(group >> 6) & 63] : '=';
    out += n > 2 ? kAlphabet[group & 63] : '=';
  }
  return out;
}

std::optional<std::string> base64_decode(std::string_view text) {
  // Empty text passes this check and decodes to an empty string.
  if (text.size() % 4 != 0) return std::nullopt;
  std::string out;
  out.reserve(3 * text.size() / 4);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    int value[4];
    int padding = 0;
    for (int k = 0; k < 4; ++k) {
      const char c = text[i + k];
      // Padding only at the very end, and at most two of it.
      if (c == '=' && last && k >= 2 && (k == 3 || text[i + 3] == '=')) {
        value[k] = 0;
        ++padding;
        continue;
      }
      // Any other character, a misplaced '=' included, gets -1 from sextet and rejects the whole
      // text, so "AB=C" and "A=B=" both fail.
      value[k] = sextet(c);
      if (value[k] < 0) return std::nullopt;
    }
    const std::uint32_t group = (value[0] << 18) | (value[1] << 12) | (value[2] << 6) | value[3];
    out += static_cast<char>((group >> 16) & 0xFF);
    // Two padding characters keep one byte and one keeps two: "TQ==" gives values 19, 16, 0, 0 and
    // yields only 'M'.
    if (padding < 2) out += static_cast<char>((group >> 8) & 0xFF);
    if (padding < 1) out += static_cast<char>(group & 0xFF);
  }
  return out;
}

}  // namespace bryl::platform
