/*
 * Tests the page event registry and its IPC wiring. listen records a handler for an event name and
 * an optional target and returns an id. handlers_for picks the handlers that an emit reaches, and
 * unlisten removes one by event and id. provide_event_operations routes the emit, emit_to and
 * listen commands from the router to the page and back-end callbacks, and bad arguments come back
 * as texts prefixed with the command name.
 */
#include "shell/page_events.h"

#include <gtest/gtest.h>

#include "shell/context.h"

namespace bryl::shell {
namespace {

using nlohmann::ordered_json;

TEST(PageEvents, ListenersReceiveTheEmitsThatReachTheirTarget) {
  PageEventRegistry registry;
  auto any = registry.listen(
      {{"event", "db-status-changed"}, {"target", {{"kind", "Any"}}}, {"handler", 1}});
  auto close = registry.listen({{"event", "bryl://close-requested"},
                                {"target", {{"kind", "Window"}, {"label", "main"}}},
                                {"handler", 2}});
  auto other = registry.listen({{"event", "bryl://close-requested"},
                                {"target", {{"kind", "Window"}, {"label", "other"}}},
                                {"handler", 3}});
  ASSERT_TRUE(any && close && other);

  // Each result pairs the listener id with its handler number.
  EXPECT_EQ(registry.handlers_for("db-status-changed", std::nullopt),
            (std::vector<PageHandler>{{*any, 1}}));
  EXPECT_EQ(registry.handlers_for("bryl://close-requested",
                                  EventTarget{EventTarget::Kind::Window, "main"}),
            (std::vector<PageHandler>{{*close, 2}}));
  // An emit with no target reaches every listener of that event, whatever window it names.
  EXPECT_EQ(registry.handlers_for("bryl://close-requested", std::nullopt).size(), 2u);
  // An AnyLabel target selects by label alone, so it reaches the Window listener labelled "other".
  EXPECT_EQ(registry.handlers_for("bryl://close-requested",
                                  EventTarget{EventTarget::Kind::AnyLabel, "other"}),
            (std::vector<PageHandler>{{*other, 3}}));
  EXPECT_TRUE(registry.handlers_for("unknown", std::nullopt).empty());

  ASSERT_TRUE(registry.unlisten({{"event", "db-status-changed"}, {"eventId", *any}}));
  EXPECT_FALSE(registry.has_listeners("db-status-changed"));
  // An id that is not registered is still answered with success.
  EXPECT_TRUE(registry.unlisten({{"event", "db-status-changed"}, {"eventId", 999}}))
      << "stopping twice is harmless";
  // A matching id under the wrong event removes nothing.
  ASSERT_TRUE(registry.unlisten({{"event", "wrong-event"}, {"eventId", *close}}));
  EXPECT_TRUE(registry.has_listeners("bryl://close-requested")) << "the id must match its event";
  registry.clear();
  EXPECT_FALSE(registry.has_listeners("bryl://close-requested"));
}

TEST(PageEvents, RefusesBadArgumentsWithClearTexts) {
  PageEventRegistry registry;
  const std::pair<ordered_json, std::string> cases[] = {
      {ordered_json::object(), "missing required key event"},
      {{{"event", "a b"}, {"handler", 1}},
       "event names may hold only letters, digits, '-', '/', ':' and '_'"},
      {{{"event", "a\"+alert(1)+\""}, {"handler", 1}},
       "event names may hold only letters, digits, '-', '/', ':' and '_'"},
      {{{"event", "ok"}}, "missing required key handler"},
      {{{"event", "ok"}, {"handler", -1}}, "missing required key handler"},
      {{{"event", "ok"}, {"handler", 1}, {"target", {{"kind", "Planet"}}}},
       "unknown event target kind Planet"},
  };
  // Each argument set is refused, and the display text carries the command name before the reason.
  for (const auto& [args, text] : cases) {
    auto id = registry.listen(args);
    ASSERT_FALSE(id) << args.dump();
    EXPECT_EQ(id.error().display(), "invalid args for command plugin:event|listen: " + text);
  }
}

TEST(PageEvents, DeliveryScriptHandsThePayloadToEachHandler) {
  // The payload text is placed as given, an empty payload becomes null, and the handlers are sent
  // as [id, handler] pairs; the call runs only when window.__BRYL__ exists.
  EXPECT_EQ(page_delivery_script("qr-scanned", R"("A\"B")", {{4, 9}, {5, 10}}),
            R"(window.__BRYL__&&window.__BRYL__.__deliver("qr-scanned","A\"B",[[4,9],[5,10]]))");
  EXPECT_EQ(page_delivery_script("plc-trigger", "", {{1, 1}}),
            R"(window.__BRYL__&&window.__BRYL__.__deliver("plc-trigger",null,[[1,1]]))");
}

TEST(PageEvents, EmitReachesTheBackEndAndThePage) {
  IpcRouter router(generate_context().value().authority);
  PageEventRegistry registry;
  std::vector<std::string> page, backend;
  // The registry is handed out only to callers from the "main" window. The page callback records
  // the event, the payload and any target label, and the back-end callback records the event and
  // the payload.
  provide_event_operations(
      router,
      [&registry](const Caller& c) { return c.window_label == "main" ? &registry : nullptr; },
      [&page](const std::string& e, const std::string& p, const std::optional<EventTarget>& to) {
        page.push_back(e + "=" + p + (to ? " to " + to->label : ""));
      },
      [&backend](const std::string& e, const ordered_json& p) {
        backend.push_back(e + "=" + p.dump());
      });

  std::vector<std::string> answers;
  auto call = [&](const std::string& name, ordered_json args) {
    // Every request comes from the main window; answers are collected as lines, and the second
    // callback passed to route is ignored.
    router.route(IpcRequest{name,
                            std::move(args),
                            {"main", "main", true, ""},
                            [&answers](CommandAnswer a) { answers.push_back(a.to_line()); }},
                 [](CommandCall) {});
  };
  call("plugin:event|emit", {{"event", "scan-limit-changed"}, {"payload", {{"max", 3}}}});
  call("plugin:event|emit", {{"event", "plc-config-changed"}});
  call("plugin:event|emit_to",
       {{"event", "x"}, {"target", {{"kind", "Window"}, {"label", "main"}}}, {"payload", 1}});
  call("plugin:event|listen", {{"event", "x"}, {"handler", 3}});
  // The page receives all three emits, and a missing payload shows as null.
  EXPECT_EQ(page, (std::vector<std::string>{R"(scan-limit-changed={"max":3})",
                                            "plc-config-changed=null", "x=1 to main"}));
  // The back end gets only the untargeted emits.
  EXPECT_EQ(backend, (std::vector<std::string>{R"(scan-limit-changed={"max":3})",
                                               "plc-config-changed=null"}));
  // listen answers with the new listener's id, 1, since this registry is fresh.
  EXPECT_EQ(answers, (std::vector<std::string>{R"({"ok":null})", R"({"ok":null})", R"({"ok":null})",
                                               R"({"ok":1})"}));
}

}  // namespace
}  // namespace bryl::shell
