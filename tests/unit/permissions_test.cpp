/*
 * Tests the permission layer, which runs in three steps: parse a catalog from the bundled catalog
 * JSON, resolve a capability against it into grants and denials keyed by command name, then let a
 * PermissionAuthority judge a command for a caller's window and origin. The fixture constructor
 * parses the catalog and resolves the main capability before each test, so every test starts from
 * the same catalog_ and resolved_. If either step fails, the failure is reported with the error's
 * display text. Further tests check that a denial outweighs a grant, that malformed capabilities
 * and catalogs are refused, and how glob_match treats window-label patterns.
 */
#include "shell/permissions.h"

#include <gtest/gtest.h>

#include <map>

#include "shell/app_data.h"

namespace bryl::shell {
namespace {

class PermissionsTest : public ::testing::Test {
 protected:
  PermissionsTest() {
    auto catalog = parse_permission_catalog(permission_catalog_json());
    EXPECT_TRUE(catalog) << (catalog ? "" : catalog.error().display());
    catalog_ = std::move(catalog).value();
    // The capability names catalog permissions, so catalog_ must be filled before
    // resolve_capability runs.
    auto resolved = resolve_capability(catalog_, main_capability_json());
    EXPECT_TRUE(resolved) << (resolved ? "" : resolved.error().display());
    resolved_ = std::move(resolved).value();
  }
  PermissionCatalog catalog_;
  ResolvedCapability resolved_;
};

TEST_F(PermissionsTest, CatalogHoldsTwelveEntriesInOrder) {
  std::vector<std::string> keys;
  std::size_t operations = 0, permissions = 0;
  for (const auto& entry : catalog_) {
    keys.push_back(entry.key);
    permissions += entry.permissions.size();
    EXPECT_EQ(entry.default_set.identifier, "default");
    EXPECT_EQ(entry.default_set.description, "");
    bool seen_deny = false;
    // Within one entry, every allow- identifier must come before any deny- one, and neighbours of
    // the same kind must be in strictly ascending order. For example, allow-a, allow-b, deny-a
    // passes, while deny-a, allow-b fails the first check.
    for (std::size_t i = 0; i < entry.permissions.size(); ++i) {
      const auto& p = entry.permissions[i];
      // rfind with position 0 only looks for the prefix at the very start, so this is a
      // starts-with test.
      bool deny = p.identifier.rfind("deny-", 0) == 0;
      EXPECT_FALSE(seen_deny && !deny) << entry.key << ": allow- before every deny-";
      seen_deny = seen_deny || deny;
      // Only neighbours of the same kind are compared, so the step from the last allow- to the
      // first deny- does not have to ascend.
      if (i > 0 && (entry.permissions[i - 1].identifier.rfind("deny-", 0) == 0) == deny) {
        EXPECT_LT(entry.permissions[i - 1].identifier, p.identifier) << entry.key;
      }
      operations += p.allow.size();
    }
  }
  EXPECT_EQ(keys, (std::vector<std::string>{"core", "core:app", "core:event", "core:image",
                                            "core:menu", "core:path", "core:resources", "core:tray",
                                            "core:webview", "core:window", "dialog", "opener"}));
  EXPECT_EQ(operations, 167u);
  EXPECT_EQ(permissions, 335u);
  // The core entry's default set lists the default of each of the nine core:* entries, in this
  // order rather than sorted.
  EXPECT_EQ(catalog_[0].default_set.members,
            (std::vector<std::string>{
                "core:path:default", "core:event:default", "core:window:default",
                "core:webview:default", "core:app:default", "core:image:default",
                "core:resources:default", "core:menu:default", "core:tray:default"}));
  // opener is last in the key order checked above, so back() picks it.
  const auto& opener = catalog_.back();
  EXPECT_EQ(opener.permissions.size(), 7u);
  auto url = std::find_if(opener.permissions.begin(), opener.permissions.end(),
                          [](const Permission& p) { return p.identifier == "allow-default-urls"; });
  ASSERT_NE(url, opener.permissions.end());
  // This permission names no operation itself and carries only a scope of four items.
  EXPECT_TRUE(url->allow.empty());
  ASSERT_TRUE(url->allow_scope);
  EXPECT_EQ(url->allow_scope->size(), 4u);
}

TEST_F(PermissionsTest, TheCapabilityGrants99OperationsToWindowMainLocally) {
  EXPECT_EQ(resolved_.grants.size(), 99u);
  EXPECT_TRUE(resolved_.denials.empty());
  std::map<std::string, int> per_plugin;
  for (const auto& [name, grants] : resolved_.grants) {
    ASSERT_EQ(grants.size(), 1u) << name;
    // Each command holds exactly one grant, and all of them are this same value, whose window list
    // is only main.
    EXPECT_EQ(grants[0], (Grant{true, "", {"main"}, {}})) << name;
    // Keys look like plugin:<name>|<command>. substr(7, ...) skips the seven characters of plugin:
    // and stops before the bar, so plugin:window|close gives window.
    per_plugin[name.substr(7, name.find('|') - 7)]++;
  }
  // The per-plugin counts add up to the 99 above: 7+5+4+5+22+8+1+11+4+32.
  EXPECT_EQ(per_plugin, (std::map<std::string, int>{{"app", 7},
                                                    {"dialog", 5},
                                                    {"event", 4},
                                                    {"image", 5},
                                                    {"menu", 22},
                                                    {"path", 8},
                                                    {"resources", 1},
                                                    {"tray", 11},
                                                    {"webview", 4},
                                                    {"window", 32}}));
}

TEST_F(PermissionsTest, JudgesByNameWindowAndOrigin) {
  PermissionAuthority authority(catalog_, resolved_.grants, resolved_.denials, false);
  EXPECT_FALSE(authority.app_permissions());
  struct Case {
    std::string name;
    std::string window;
    bool local;
    bool allowed;
  };
  // A command is allowed only if it is granted, the window label is exactly main and the caller is
  // local. The other rows show refusals for an ungranted command of a granted plugin, another
  // label, a longer label such as mainx, a remote caller and an unknown plugin.
  const Case cases[] = {
      {"plugin:window|minimize", "main", true, true},
      {"plugin:window|toggle_maximize", "main", true, true},
      {"plugin:window|start_dragging", "main", true, true},
      {"plugin:window|internal_toggle_maximize", "main", true, true},
      {"plugin:window|close", "main", true, true},
      {"plugin:window|maximize", "main", true, true},
      {"plugin:window|set_resizable", "main", true, true},
      {"plugin:window|is_maximized", "main", true, true},
      {"plugin:event|listen", "main", true, true},
      {"plugin:event|unlisten", "main", true, true},
      {"plugin:event|emit", "main", true, true},
      {"plugin:dialog|open", "main", true, true},
      {"plugin:app|version", "main", true, true},
      {"plugin:webview|internal_toggle_devtools", "main", true, true},
      {"plugin:window|set_title", "main", true, false},
      {"plugin:window|set_size", "main", true, false},
      {"plugin:window|hide", "main", true, false},
      {"plugin:window|show", "main", true, false},
      {"plugin:window|create", "main", true, false},
      {"plugin:window|destroy", "main", true, false},
      {"plugin:window|unmaximize", "main", true, false},
      {"plugin:webview|create_webview", "main", true, false},
      {"plugin:app|app_hide", "main", true, false},
      {"plugin:opener|open_url", "main", true, false},
      {"plugin:opener|open_path", "main", true, false},
      {"plugin:opener|reveal_item_in_dir", "main", true, false},
      {"plugin:dialog|open", "other", true, false},
      {"plugin:dialog|open", "mainx", true, false},
      {"plugin:window|minimize", "main", false, false},
      {"plugin:nothing|here", "main", true, false},
  };
  for (const auto& c : cases) {
    // The window label fills both of the first two fields. A non-local caller gets a remote origin
    // URL, and a local caller an empty one.
    Caller caller{c.window, c.window, c.local, c.local ? "" : "https://example.invalid/"};
    // Only whether judge returns a value is checked, not what the value holds.
    EXPECT_EQ(authority.judge(c.name, caller).has_value(), c.allowed) << c.name << " " << c.window;
  }
  // The refusal message is built from the command name alone.
  EXPECT_EQ(refusal_text("plugin:window|set_title"),
            "Command plugin:window|set_title not allowed by ACL");
}

TEST_F(PermissionsTest, DenialsWinAndBrokenCapabilitiesFail) {
  // The same operation is both allowed and denied in one capability.
  auto denied = resolve_capability(
      catalog_,
      R"({"windows":["main"],"permissions":["core:window:allow-close","core:window:deny-close"]})");
  ASSERT_TRUE(denied);
  PermissionAuthority authority(catalog_, denied->grants, denied->denials, false);
  // The denial wins, so close is refused although allow-close names it.
  EXPECT_FALSE(authority.judge("plugin:window|close", Caller{"main", "main", true, ""}));

  // Each text breaks differently: one is not JSON, one has an empty window label, one names an
  // unknown permission of a known plugin, one names an unknown plugin, and one is a bare
  // identifier with no plugin prefix.
  const char* broken[] = {
      "not json",
      R"({"windows":[""],"permissions":["dialog:default"]})",
      R"({"windows":["main"],"permissions":["dialog:allow-nothing"]})",
      R"({"windows":["main"],"permissions":["nowhere:default"]})",
      R"({"windows":["main"],"permissions":["default"]})",
  };
  for (const char* text : broken) EXPECT_FALSE(resolve_capability(catalog_, text)) << text;
  // A catalog entry with operations but no default set is refused, and so is one that has only a
  // default given as a plain string.
  EXPECT_FALSE(parse_permission_catalog(R"({"x":{"operations":["a"]}})")) << "no default set";
  EXPECT_FALSE(parse_permission_catalog(R"({"x":{"default":"a"}})"));
}

// Matching is case-sensitive and covers the whole text. * matches any run of characters except /,
// ? matches exactly one character, and an empty pattern matches only empty text.
TEST(GlobMatch, MatchesWindowLabelPatterns) {
  const std::tuple<const char*, const char*, bool> cases[] = {
      {"main", "main", true},    {"main", "mainx", false}, {"main", "Main", false},
      {"main*", "main-2", true}, {"*", "anything", true},  {"*", "a/b", false},
      {"m?in", "main", true},    {"m?in", "min", false},   {"", "", true},
  };
  for (const auto& [pattern, text, expected] : cases)
    EXPECT_EQ(glob_match(pattern, text), expected) << pattern << " ~ " << text;
}

}  // namespace
}  // namespace bryl::shell
