/*
 * Checks the display text of each AppError kind and how CommandAnswer turns values and errors into
 * one-line JSON answers with an ok or err key.
 */
#include <gtest/gtest.h>

#include "lib/answer.h"
#include "lib/app_error.h"

namespace bryl {
namespace {

TEST(AppError, DisplayTextsOfEveryVariant) {
  struct Row {
    AppError error;
    const char* text;
  };
  const Row rows[] = {
      {AppError::database_not_connected(), "Database not connected"},
      {AppError::message("RECORD_NOT_ON_THIS_PC"), "RECORD_NOT_ON_THIS_PC"},
      {AppError::io("No such file or directory (os error 2)"),
       "IO error: No such file or directory (os error 2)"},
      {AppError::csv("bad row"), "CSV error: bad row"},
      {AppError::json("trailing characters at line 1 column 3"),
       "JSON error: trailing characters at line 1 column 3"},
      {AppError::database("Invalid object name"), "Database error: Invalid object name"},
      {AppError::usb("Access denied (insufficient permissions)"),
       "USB error: Access denied (insufficient permissions)"},
  };
  // Every kind shows a category prefix such as "IO error: ", except message, which shows its text
  // unchanged, and database_not_connected, which has fixed text.
  for (const auto& row : rows) EXPECT_EQ(row.error.display(), row.text);
}

TEST(AppError, IoFromErrorCodeCarriesTheSystemText) {
  auto e = AppError::io(std::error_code(ENOENT, std::generic_category()));
  // ENOENT is 2 in the generic category, which gives the "(os error 2)" suffix after the system's
  // text.
  EXPECT_EQ(e.display(), "IO error: No such file or directory (os error 2)");
}

TEST(CommandAnswer, WireForm) {
  EXPECT_EQ(CommandAnswer::success("0.3.3").to_line(), R"({"ok":"0.3.3"})");
  EXPECT_EQ(CommandAnswer::success(nullptr).to_line(), R"({"ok":null})");
  EXPECT_EQ(app_error_to_command_error(AppError::message("RECORD_NOT_ON_THIS_PC")).to_line(),
            R"({"err":"RECORD_NOT_ON_THIS_PC"})");
  EXPECT_EQ(app_error_to_command_error(AppError::database_not_connected()).value,
            nlohmann::ordered_json("Database not connected"));
}

TEST(CommandAnswer, TextThatIsNotUtf8StillBecomesAJsonString) {
  auto answer = app_error_to_command_error(AppError::message("bad \xff byte"));
  // The invalid 0xFF byte becomes U+FFFD, encoded as EF BF BD, so the answer line stays valid
  // JSON.
  EXPECT_EQ(answer.to_line(), "{\"err\":\"bad \xEF\xBF\xBD byte\"}");
}

}  // namespace
}  // namespace bryl
