// The Windows edition's local application-data folder is LOCALAPPDATA's and nothing else: the
// Linux edition's fallbacks never apply here.
#include <gtest/gtest.h>

#include "platform/local_app_data.h"
#include "support/test_support.h"

namespace bryl {
namespace {

TEST(WindowsLocalAppData, OnlyLocalAppDataNamesIt) {
  test::ScopedEnv xdg("XDG_DATA_HOME", "C:\\xdg");
  test::ScopedEnv home("HOME", "C:\\home");
  {
    test::ScopedEnv named("LOCALAPPDATA", "C:\\Users\\op\\AppData\\Local");
    auto folder = platform::local_app_data_folder();
    ASSERT_TRUE(folder.ok());
    EXPECT_EQ(folder->string(), "C:\\Users\\op\\AppData\\Local");
  }
  test::ScopedEnv unset("LOCALAPPDATA", std::nullopt);
  auto missing = platform::local_app_data_folder();
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().display(), "LOCALAPPDATA is not set");
}

}  // namespace
}  // namespace bryl
