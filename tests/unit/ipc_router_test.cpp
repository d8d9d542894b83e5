/*
 * Tests the IPC router, which splits incoming requests into two paths. Names with a plugin prefix
 * are judged against the authority from the generated context and then run by a handler the shell
 * provides. All other names go to the program dispatcher without being judged. The fixture
 * registers one shell handler and a dispatcher that records every call it receives, so each test
 * can see which path a request took and what answer came back.
 */
#include "shell/ipc_router.h"

#include <gtest/gtest.h>

#include "shell/app.h"
#include "shell/context.h"
#include "shell/headless/headless_backend.h"

namespace bryl::shell {
namespace {

using nlohmann::ordered_json;

class IpcRouterTest : public ::testing::Test {
 protected:
  // The authority comes from the generated context, and `value()` assumes that generation
  // succeeded. Only the minimize operation gets a handler, so any other plugin name that passes
  // the ACL ends up "not found".
  IpcRouterTest() : router_(generate_context().value().authority) {
    router_.provide("plugin:window|minimize",
                    [this](const ordered_json& args, const Caller& caller, Respond respond) {
                      // Records one entry per handler run, as "window_label:args", for example
                      // `main:{"label":"main"}`.
                      ran_.push_back(caller.window_label + ":" + args.dump());
                      respond(CommandAnswer::success(nullptr));
                    });
  }

  // The default caller is the one the ACL accepts for minimize. Changing the window label, or
  // passing false with a remote URL in the last two fields, gets the request refused.
  CommandAnswer route(std::string name, CallBody body, Caller caller = {"main", "main", true, ""}) {
    // The answer starts as a failure with a distinct text, so a path that never calls respond
    // shows up as "no answer" rather than as a success.
    CommandAnswer answer{false, "no answer"};
    // The answer is read as soon as `route` returns, so the test relies on both paths responding
    // synchronously. The respond lambda holds a reference to this local.
    router_.route(IpcRequest{std::move(name), std::move(body), std::move(caller),
                             [&answer](CommandAnswer a) { answer = std::move(a); }},
                  [this](CommandCall call) {
                    // The dispatcher records the name and the untouched body, then answers with
                    // the same not-found text a program without a handler for that name would
                    // give.
                    program_.push_back(call.name);
                    program_bodies_.push_back(call.body);
                    call.respond(CommandAnswer::failure(command_not_found_text(call.name)));
                  });
    return answer;
  }

  IpcRouter router_;
  // Caller labels and dumped arguments from each run of the shell handler, in order.
  std::vector<std::string> ran_;
  // Names forwarded to the program dispatcher, in order.
  std::vector<std::string> program_;
  // Bodies forwarded to the program dispatcher, kept next to `program_` by index.
  std::vector<CallBody> program_bodies_;
};

// Each case sends the same `{"label":"main"}` body. A name without the plugin prefix reaches the
// program even from a remote caller. Plugin names are refused before a handler is looked up, and a
// name the ACL permits but the shell does not provide (maximize) comes back as "not found".
TEST_F(IpcRouterTest, RoutesByPrefixJudgementAndWhatTheShellProvides) {
  struct Case {
    std::string name;
    Caller caller;
    std::string answer_line;
  };
  const Caller main{"main", "main", true, ""};
  const Case cases[] = {
      {"kill_app", main, R"({"err":"Command kill_app not found"})"},
      {"kill_app", Caller{"other", "other", false, "https://x/"},
       R"({"err":"Command kill_app not found"})"},
      {"plugin:window|minimize", main, R"({"ok":null})"},
      {"plugin:window|minimize", Caller{"other", "other", true, ""},
       R"({"err":"Command plugin:window|minimize not allowed by ACL"})"},
      {"plugin:window|minimize", Caller{"main", "main", false, "https://x/"},
       R"({"err":"Command plugin:window|minimize not allowed by ACL"})"},
      {"plugin:window|set_title", main,
       R"({"err":"Command plugin:window|set_title not allowed by ACL"})"},
      {"plugin:opener|open_url", main,
       R"({"err":"Command plugin:opener|open_url not allowed by ACL"})"},
      {"plugin:window|maximize", main, R"({"err":"Command plugin:window|maximize not found"})"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(route(c.name, ordered_json{{"label", "main"}}, c.caller).to_line(), c.answer_line)
        << c.name << " from " << c.caller.window_label;
  }
  // Only the two `kill_app` requests reach the dispatcher; refused plugin commands are never
  // forwarded there either.
  EXPECT_EQ(program_, (std::vector<std::string>{"kill_app", "kill_app"}))
      << "program commands are never judged";
  // Of the three minimize requests, the two refused ones never ran, so exactly one handler run is
  // recorded.
  EXPECT_EQ(ran_, (std::vector<std::string>{R"(main:{"label":"main"})"}));
}

// A byte body and a JSON array are both refused for a shell operation before its handler runs.
TEST_F(IpcRouterTest, BuiltinOperationsTakeOnlyAJsonObject) {
  EXPECT_EQ(route("plugin:window|minimize", std::vector<std::uint8_t>{1, 2}).to_line(),
            R"({"err":"invalid args for command plugin:window|minimize: expected a JSON object"})");
  EXPECT_EQ(route("plugin:window|minimize", ordered_json::array()).ok, false);
  EXPECT_TRUE(ran_.empty());
  // Raw bytes of a program command go through untouched; the dispatcher judges them.
  const std::vector<std::uint8_t> raw{0x00, 0xff, '{', 0x80, '\n'};
  EXPECT_EQ(route("get_app_version", raw).to_line(),
            R"({"err":"Command get_app_version not found"})");
  ASSERT_EQ(program_bodies_.size(), 1u);
  // The bytes arrive as the same `CallBody` value, including the NUL, 0xff and newline.
  EXPECT_EQ(program_bodies_[0], CallBody(raw));
}

// Wires the router to a real App: the dispatcher lambda hands each call to `handle_call`. The
// invoke handler returns false for names it does not know, which lets the App produce the
// not-found answer.
TEST(IpcRouterApp, ProgramCommandsReachTheAppsHandler) {
  AppBuilder builder;
  builder.invoke_handler([](App&, CommandCall& call) {
    if (call.name != "get_app_version") return false;
    call.respond(CommandAnswer::success("0.3.3"));
    return true;
  });
  App app = builder.build(generate_context().value(), std::make_unique<HeadlessBackend>());
  // The router takes its authority from the App's own context, so both judge with the same rules.
  IpcRouter router(app.context().authority);
  std::vector<std::string> lines;
  for (const char* name : {"get_app_version", "nope"}) {
    router.route(IpcRequest{name,
                            ordered_json::object(),
                            {"main", "main", true, ""},
                            [&lines](CommandAnswer a) { lines.push_back(a.to_line()); }},
                 [&app](CommandCall call) { app.handle_call(std::move(call)); });
  }
  // Answers are collected in request order, as the line form that `to_line` produces.
  EXPECT_EQ(lines,
            (std::vector<std::string>{R"({"ok":"0.3.3"})", R"({"err":"Command nope not found"})"}));
}

}  // namespace
}  // namespace bryl::shell
