// Release signatures against the published Ed25519 vectors, so that the two editions' libraries
// sign and check alike, with keys in the PEM form OpenSSL writes.
#include <gtest/gtest.h>

#include "platform/signature.h"

namespace bryl {
namespace {

std::string unhex(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
    out += static_cast<char>(std::stoi(std::string(text.substr(i, 2)), nullptr, 16));
  }
  return out;
}

struct Vector {
  const char* private_pem;
  const char* public_pem;
  std::string message;
  std::string signature;
};

// RFC 8032, section 7.1, tests 1 and 2.
const Vector kVectors[] = {
    {"-----BEGIN PRIVATE "
     "KEY-----\nMC4CAQAwBQYDK2VwBCIEIJ1hsZ3v/VpguoRK9JLsLMREScVpezJpGXA7rAMcrn9g\n"
     "-----END PRIVATE KEY-----\n",
     "-----BEGIN PUBLIC KEY-----\nMCowBQYDK2VwAyEA11qYAYKxCrfVS/7TyWQHOg7hcvPapiMlrwIaaPcHURo=\n"
     "-----END PUBLIC KEY-----\n",
     "",
     unhex("e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e"
           "39701cf9b46bd25bf5f0595bbe24655141438e7a100b")},
    {"-----BEGIN PRIVATE "
     "KEY-----\r\nMC4CAQAwBQYDK2VwBCIEIEzNCJso/5banbbDRuwRTg9bijGfNaumJNqM9u1PuKb7\r\n"
     "-----END PRIVATE KEY-----\r\n",
     "-----BEGIN PUBLIC "
     "KEY-----\r\nMCowBQYDK2VwAyEAPUAXw+hDiVqStwqnTRt+vJyYLM8uxJaMwM1V8Sr0Zgw=\r\n"
     "-----END PUBLIC KEY-----\r\n",
     "\x72",
     unhex("92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f"
           "3613d0f11d8c387b2eaeb4302aeeb00d291612bb0c00")},
};

TEST(SignatureVectors, SignsAndChecksThePublishedCases) {
  for (const auto& v : kVectors) {
    auto signature = platform::ed25519_sign(v.private_pem, v.message);
    ASSERT_TRUE(signature.ok()) << signature.error().display();
    EXPECT_EQ(signature.value(), v.signature);
    auto checked = platform::ed25519_verify(v.public_pem, v.message, v.signature);
    ASSERT_TRUE(checked.ok()) << checked.error().display();
    EXPECT_TRUE(checked.value());
  }
}

TEST(SignatureVectors, RefusesChangedMessagesSignaturesAndKeys) {
  const Vector& v = kVectors[1];
  std::string flipped = v.signature;
  flipped[10] ^= 1;
  EXPECT_FALSE(platform::ed25519_verify(v.public_pem, "\x73", v.signature).value());
  EXPECT_FALSE(platform::ed25519_verify(v.public_pem, v.message, flipped).value());
  EXPECT_FALSE(platform::ed25519_verify(v.public_pem, v.message, v.signature.substr(1)).value());
  // The other vector's key: a good signature under the wrong key.
  EXPECT_FALSE(platform::ed25519_verify(kVectors[0].public_pem, v.message, v.signature).value());

  // A key that is not an Ed25519 key in PEM form is an error, not a failed check.
  const char* not_keys[] = {
      "",
      "MCowBQYDK2VwAyEAPUAXw+hDiVqStwqnTRt+vJyYLM8uxJaMwM1V8Sr0Zgw=",
      v.private_pem,
      // An X25519 key: the same length, another algorithm.
      "-----BEGIN PUBLIC KEY-----\nMCowBQYDK2VuAyEAPUAXw+hDiVqStwqnTRt+vJyYLM8uxJaMwM1V8Sr0Zgw=\n"
      "-----END PUBLIC KEY-----\n",
  };
  for (const char* key : not_keys) {
    EXPECT_FALSE(platform::ed25519_verify(key, v.message, v.signature).ok()) << key;
  }
  EXPECT_FALSE(platform::ed25519_sign(v.public_pem, v.message).ok());
}

}  // namespace
}  // namespace bryl
