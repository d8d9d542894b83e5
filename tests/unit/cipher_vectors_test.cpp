// The crypto primitives against published vectors, so that both editions' libraries agree on
// the stored password format.
#include <gtest/gtest.h>

#include "platform/cipher.h"

namespace bryl {
namespace {

// Lowercase hex of each byte, high nibble first, so outputs compare as readable text.
std::string hex(std::string_view bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// Turns hex back into bytes, two digits at a time; an odd trailing digit is dropped, and a pair
// that is not hex makes std::stoi throw.
std::string unhex(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
    out += static_cast<char>(std::stoi(std::string(text.substr(i, 2)), nullptr, 16));
  }
  return out;
}

// One iteration and many iterations are both checked against fixed 64-byte outputs, so the
// iteration count and the output length are both honoured.
TEST(CipherVectors, Pbkdf2Sha256) {
  // RFC 7914, section 11.
  auto one = platform::pbkdf2_sha256("passwd", "salt", 1, 64);
  ASSERT_TRUE(one.ok());
  EXPECT_EQ(hex(one.value()),
            "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
            "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783");
  auto many = platform::pbkdf2_sha256("Password", "NaCl", 80000, 64);
  ASSERT_TRUE(many.ok());
  EXPECT_EQ(hex(many.value()),
            "4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56"
            "a1d425a1225833549adb841b51c9b3176a272bdebba1d078478f62b397f33c8d");
}

TEST(CipherVectors, AesGcmSealsAndOpensTheStandardCase) {
  // Test case 16 of the original GCM test vectors: AES-256 with additional data.
  const std::string key = unhex("feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308");
  const std::string nonce = unhex("cafebabefacedbaddecaf888");
  const std::string aad = unhex("feedfacedeadbeeffeedfacedeadbeefabaddad2");
  const std::string plain = unhex(
      "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a721c3c0c95956809532fcf0e24"
      "49a6b525b16aedf5aa0de657ba637b39");
  auto sealed = platform::seal(key, nonce, aad, plain);
  ASSERT_TRUE(sealed.ok());
  // The expected value is the ciphertext followed by the 16-byte tag, which is the last 32 hex
  // digits.
  EXPECT_EQ(hex(sealed.value()),
            "522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa8cb08e48590dbb3da7b08b"
            "1056828838c5f61e6393ba7a0abcc9f662"
            "76fc6ece0f4e1768cddf8853bb2d551b");
  auto opened = platform::open_sealed(key, nonce, aad, sealed.value());
  ASSERT_TRUE(opened.ok());
  EXPECT_EQ(opened.value(), plain);
  std::string changed = sealed.value();
  // Flipping a single bit of the ciphertext must make opening fail, and so must different
  // additional data below.
  changed[0] ^= 1;
  EXPECT_FALSE(platform::open_sealed(key, nonce, aad, changed).ok());
  EXPECT_FALSE(platform::open_sealed(key, nonce, "other", sealed.value()).ok());
}

TEST(CipherVectors, Base64AndConstantTimeCompare) {
  // The cases cover the empty input and outputs with two, one and no padding characters.
  for (const auto& [plain, text] : std::vector<std::pair<std::string, std::string>>{
           {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}}) {
    EXPECT_EQ(platform::base64_encode(plain), text);
    EXPECT_EQ(platform::base64_decode(text), plain);
  }
  // Zm9 has a length that is not a multiple of four, and Zm*v has a character outside the
  // alphabet, so both decode to nullopt.
  EXPECT_EQ(platform::base64_decode("Zm9"), std::nullopt);
  EXPECT_EQ(platform::base64_decode("Zm*v"), std::nullopt);
  EXPECT_TRUE(platform::equal_in_constant_time("abc", "abc"));
  EXPECT_FALSE(platform::equal_in_constant_time("abc", "abd"));
  // Inputs of different lengths compare unequal even when one is a prefix of the other.
  EXPECT_FALSE(platform::equal_in_constant_time("abc", "abcd"));
}

}  // namespace
}  // namespace bryl
