/*
 * Tests that absorbing_emitter passes each event name and payload to the wrapped emitter and
 * swallows any exception it throws. It also checks that wrapping an empty Emitter gives a callable
 * that does not throw.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "lib/emitter.h"

namespace bryl {
namespace {

TEST(AbsorbingEmitter, PassesEventsOnAndAbsorbsAFailureOrAMissingEmitter) {
  std::vector<std::string> seen;
  Emitter failing = [&](const std::string& event, const nlohmann::ordered_json& payload) {
    seen.push_back(event + " " + payload.dump());
    throw std::runtime_error("no page");
  };
  const Emitter emit = absorbing_emitter(failing);
  EXPECT_NO_THROW(emit("plc-trigger", nullptr));
  EXPECT_NO_THROW(emit("keyence-status-changed", true));
  EXPECT_EQ(seen, (std::vector<std::string>{"plc-trigger null", "keyence-status-changed true"}));
  EXPECT_NO_THROW(absorbing_emitter(Emitter{})("plc-trigger", nullptr));
}

}  // namespace
}  // namespace bryl
