/*
 * Tests how the dialog plugin's JSON call bodies are read: file picker options, message boxes, and
 * the letter-case-blind glob built from a filter extension. Each parser takes the body and the
 * command name ("open", "save", "ask", "message"). Each refusal tested here carries an error text
 * that names the command as plugin:dialog|name.
 */
#include "shell/dialog_options.h"

#include <gtest/gtest.h>

namespace bryl::shell {
namespace {

using nlohmann::ordered_json;

TEST(DialogOptions, ReadsPickerOptionsOfTheSettingsColumns) {
  auto audio =
      parse_picker_options(ordered_json::parse(R"({"options":{"multiple":false,"directory":false,
        "filters":[{"name":"Audio","extensions":["wav","mp3",".ogg"]}],"title":"Sound"}})"),
                           "open");
  ASSERT_TRUE(audio) << audio.error().display();
  // ".ogg" is stored as "ogg", so a leading dot in an extension is dropped.
  EXPECT_EQ(audio->filters, (std::vector<FileFilter>{{"Audio", {"wav", "mp3", "ogg"}}}));
  EXPECT_EQ(audio->title, "Sound");
  EXPECT_FALSE(audio->multiple || audio->directory);

  auto folder =
      parse_picker_options(ordered_json::parse(R"({"options":{"directory":true}})"), "open");
  ASSERT_TRUE(folder);
  EXPECT_TRUE(folder->directory);
  // A missing or null options field is accepted and yields the defaults.
  EXPECT_TRUE(parse_picker_options(ordered_json::object(), "save"));
  EXPECT_TRUE(parse_picker_options(ordered_json::parse(R"({"options":null})"), "save"));
}

TEST(DialogOptions, RefusesMalformedOptions) {
  // Each case pairs a body with the reason that must follow the fixed prefix in the error text.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"options":[]})", "options must be an object"},
      {R"({"options":{"multiple":"yes"}})", "multiple must be true or false"},
      {R"({"options":{"filters":{}}})", "filters must be a list"},
      {R"({"options":{"filters":[{"name":"A"}]}})", "a filter is {name, extensions}"},
      {R"({"options":{"filters":[{"name":"A","extensions":[1]}]}})",
       "a filter's extensions must be text"},
      {R"({"options":{"filters":[{"name":"A","extensions":["../x"]}]}})",
       "a filter's extension is empty or holds a path separator"},
      {R"({"options":{"title":5}})", "title must be text"},
  };
  for (const auto& [json, text] : cases) {
    auto parsed = parse_picker_options(ordered_json::parse(json), "open");
    ASSERT_FALSE(parsed) << json;
    EXPECT_EQ(parsed.error().display(),
              std::string("invalid args for command plugin:dialog|open: ") + text);
  }
}

TEST(DialogOptions, ReadsMessageBoxes) {
  auto ask = parse_message_options(
      ordered_json::parse(R"({"message":"Sure?","kind":"warning","okLabel":"Yes"})"), "ask");
  ASSERT_TRUE(ask);
  EXPECT_EQ(ask->message, "Sure?");
  EXPECT_EQ(ask->kind, MessageOptions::Kind::Warning);
  EXPECT_EQ(ask->ok_label, "Yes");
  // A message box needs a message, so an empty body is refused.
  EXPECT_FALSE(parse_message_options(ordered_json::object(), "message"));
  // A kind outside the known set is refused rather than replaced with a default.
  EXPECT_FALSE(
      parse_message_options(ordered_json::parse(R"({"message":"x","kind":"loud"})"), "message"));
}

TEST(DialogOptions, ExtensionPatternsIgnoreLetterCase) {
  // Each letter becomes a bracket pair of its lower and upper case, digits stay as they are, "*"
  // is kept whole, and "[" becomes "[[]" so it matches only itself.
  EXPECT_EQ(extension_pattern("wav"), "*.[wW][aA][vV]");
  EXPECT_EQ(extension_pattern("mp3"), "*.[mM][pP]3");
  EXPECT_EQ(extension_pattern("*"), "*");
  EXPECT_EQ(extension_pattern("a[b"), "*.[aA][[][bB]");
}

}  // namespace
}  // namespace bryl::shell
