/*
 * Tests the sealing of a database password. protect_password writes a line key file into the given
 * configuration folder and returns a prefixed sealed text, and reveal_password turns that text
 * back into the password while passing unprefixed text through unchanged. The fixture builds a
 * program file with a Configuration folder beside it, and points APPIMAGE at the program and
 * LOCALAPPDATA at a cache folder. The tests show that reveal finds the key in either place.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "services/settings/db_password.h"
#include "support/test_support.h"

namespace bryl {
namespace {

namespace fs = std::filesystem;

class DbPassword : public ::testing::Test {
 protected:
  test::TempDir dir_;
  fs::path program_ = dir_ / "station" / "bryl";
  fs::path config_ = dir_ / "station" / "Configuration";
  void SetUp() override {
    test::write_file(program_, "");
    fs::create_directories(config_);
  }
  // These are constructed after dir_ and the paths they name, because members are initialized in
  // declaration order wherever SetUp sits.
  test::ScopedEnv appimage_{"APPIMAGE", program_.string()};
  test::ScopedEnv local_{"LOCALAPPDATA", (dir_ / "cache").string()};
};

TEST_F(DbPassword, ProtectedFormRoundTripsAndNeverHoldsTheClearText) {
  // Spaces, quotes and multibyte UTF-8 text in the secret must all survive the round trip.
  const std::string secret = "p@ss \"word\" ไทย";
  auto stored = protect_password(secret, config_);
  ASSERT_TRUE(stored.ok());
  EXPECT_TRUE(is_protected_password(*stored));
  // "word" occurs in the secret, so finding it in the stored form would mean the clear text
  // leaked.
  EXPECT_EQ(stored->find("word"), std::string::npos);
  EXPECT_TRUE(fs::exists(config_ / kLineKeyFileName));

  auto again = protect_password(secret, config_);
  EXPECT_NE(*again, *stored) << "each save uses a fresh nonce";
  EXPECT_EQ(*reveal_password(*stored), secret);
  EXPECT_EQ(*reveal_password(*again), secret);
}

TEST_F(DbPassword, ClearPasswordIsStillRead) {
  EXPECT_EQ(*reveal_password("plain"), "plain");
}

TEST_F(DbPassword, KeyFromAnotherLineOrATamperedTextIsRefused) {
  auto stored = protect_password("secret", config_);
  ASSERT_TRUE(stored.ok());

  std::string tampered = *stored;
  // A character in the middle of the sealed text: every one of its bits is used.
  char& c = tampered[std::strlen(kProtectedPasswordPrefix) + 20];
  // The flip always changes the character: 'A' becomes 'B' and anything else becomes 'A'.
  c = c == 'A' ? 'B' : 'A';
  EXPECT_FALSE(reveal_password(tampered).ok());

  fs::remove(config_ / kLineKeyFileName);
  auto missing = reveal_password(*stored);
  ASSERT_FALSE(missing.ok());
  EXPECT_NE(missing.error().display().find("db.key"), std::string::npos);

  // With the old key gone, this save writes a new key, and the first sealed text no longer opens
  // under it.
  ASSERT_TRUE(protect_password("other", config_).ok());  // a new key for this line
  EXPECT_FALSE(reveal_password(*stored).ok());
}

TEST_F(DbPassword, KeyTravelsWithTheSettingsThroughTheCache) {
  auto stored = protect_password("secret", config_);
  ASSERT_TRUE(stored.ok());
  // Another station whose program folder has no key but whose cache has the copied one.
  const fs::path cache_config = dir_ / "cache" / "BRYL" / "Configuration";
  fs::create_directories(cache_config);
  // The key is copied and then removed, so only the cache copy can open the sealed text.
  fs::copy_file(config_ / kLineKeyFileName, cache_config / kLineKeyFileName);
  fs::remove(config_ / kLineKeyFileName);
  EXPECT_EQ(*reveal_password(*stored), "secret");
}

}  // namespace
}  // namespace bryl
