/*
 * Signs and checks messages with Ed25519 keys given as PEM text, using OpenSSL's one-shot digest
 * sign and verify calls. Both paths parse the key through one reader that rejects any key type
 * other than Ed25519. Smart pointers free the key, buffer and context on every return.
 */
#include "platform/signature.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>

namespace bryl::platform {

namespace {

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using DigestCtx = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

const unsigned char* bytes(std::string_view s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

Key read_key(std::string_view pem, bool is_private) {
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(
      BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), BIO_free);
  if (!bio) return Key(nullptr, EVP_PKEY_free);
  EVP_PKEY* key = is_private ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr)
                             : PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr);
  // A valid PEM key of another algorithm, say RSA, is freed here, and callers then report it as
  // not being an Ed25519 key.
  if (key && EVP_PKEY_get_id(key) != EVP_PKEY_ED25519) {
    EVP_PKEY_free(key);
    key = nullptr;
  }
  return Key(key, EVP_PKEY_free);
}

}  // namespace

Result<bool> ed25519_verify(std::string_view public_key_pem, std::string_view message,
                            std::string_view signature) {
  Key key = read_key(public_key_pem, false);
  if (!key) return AppError::message("The release key is not an Ed25519 public key");
  // A wrong-sized signature is a plain mismatch, not an error; errors are kept for a bad key or a
  // failed setup.
  if (signature.size() != kEd25519SignatureBytes) return false;
  DigestCtx ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  // Ed25519 hashes the message itself, so the digest argument is null and the whole message goes
  // to the one-shot call.
  if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1) {
    return AppError::message("The signature check could not be set up");
  }
  return EVP_DigestVerify(ctx.get(), bytes(signature), signature.size(), bytes(message),
                          message.size()) == 1;
}

Result<std::string> ed25519_sign(std::string_view private_key_pem, std::string_view message) {
  Key key = read_key(private_key_pem, true);
  if (!key) return AppError::message("The key is not an Ed25519 private key in PEM form");
  DigestCtx ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  std::string out(kEd25519SignatureBytes, '\0');
  size_t length = out.size();
  if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
      EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &length,
                     bytes(message), message.size()) != 1) {
    return AppError::message("The file could not be signed");
  }
  // The sign call sets length to the number of bytes it actually wrote.
  out.resize(length);
  return out;
}

}  // namespace bryl::platform
