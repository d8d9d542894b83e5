// bryl-sign-release KEY_FILE PROGRAM_FILE: prints the `signature` value of version.json for a
// release file, signed with the release key's private half. Keep the key file outside the
// repository and off the stations; only its public half is built into the program.
#include <cstdio>
#include <string>

#include "platform/cipher.h"
#include "platform/signature.h"
#include "services/files/file_bytes.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: bryl-sign-release PRIVATE_KEY_FILE PROGRAM_FILE\n");
    return 2;
  }
  auto key = bryl::read_file_bytes(argv[1]);
  if (!key.ok()) {
    std::fprintf(stderr, "bryl-sign-release: %s: %s\n", argv[1], key.error().display().c_str());
    return 1;
  }
  auto file = bryl::read_file_bytes(argv[2]);
  if (!file.ok()) {
    std::fprintf(stderr, "bryl-sign-release: %s: %s\n", argv[2], file.error().display().c_str());
    return 1;
  }
  auto signature = bryl::platform::ed25519_sign(key.value(), file.value());
  if (!signature.ok()) {
    std::fprintf(stderr, "bryl-sign-release: %s\n", signature.error().display().c_str());
    return 1;
  }
  std::printf("%s\n", bryl::platform::base64_encode(signature.value()).c_str());
  return 0;
}
