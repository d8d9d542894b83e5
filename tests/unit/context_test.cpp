/*
 * Tests generate_context, which builds the program's built-in description: its names and version,
 * its single window's settings, its security settings and its assets. Its grant list must equal
 * what the permission catalog and capability files under app/permissions resolve to. A second test
 * checks the built-in 32 by 32 icon pixel by pixel. A third checks that parse_semver accepts only
 * three plain decimal parts.
 */
#include "shell/context.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "lib/app_version.h"
#include "shell/permissions.h"
#include "support/test_support.h"

namespace bryl::shell {
namespace {

namespace fs = std::filesystem;

// The grants that the catalog and capability files under app/ resolve to.
GrantList grants_from_app_folder() {
  const fs::path folder = fs::path(BRYL_SOURCE_DIR) / "app" / "permissions";
  auto catalog = parse_permission_catalog(test::read_file(folder / "catalog.json"));
  EXPECT_TRUE(catalog) << catalog.error().display();
  // A parse failure has already marked the test failed; the empty list then also fails the
  // comparison with the context's grants.
  if (!catalog) return {};
  auto resolved = resolve_capability(*catalog, test::read_file(folder / "capability.json"));
  EXPECT_TRUE(resolved) << resolved.error().display();
  return resolved ? resolved->grants : GrantList{};
}

// Grant names in their order, so a mismatch shows readable names before the full comparison.
std::vector<std::string> names_of(const GrantList& grants) {
  std::vector<std::string> names;
  for (const auto& [name, _] : grants) names.push_back(name);
  return names;
}

TEST(Context, DescribesTheProgramAndItsOneFramelessWindow) {
  auto made = generate_context();
  ASSERT_TRUE(made) << made.error().display();
  const AppContext& ctx = *made;
  EXPECT_EQ(ctx.product_name, "bryl");
  EXPECT_EQ(ctx.version, kAppVersion);
  EXPECT_EQ(ctx.identifier, "com.drelmovant.bryl");
  EXPECT_EQ(ctx.package.version, parse_semver(kAppVersion).value());
  EXPECT_EQ(ctx.package.package_name, "BRYL");

  ASSERT_EQ(ctx.windows.size(), 1u);
  const WindowConfig& w = ctx.windows[0];
  EXPECT_EQ(w.label, "main");
  EXPECT_EQ(w.start_document, "index.html");
  EXPECT_EQ(w.title, "BRYL Tracability");
  EXPECT_EQ(w.width, 1200);
  EXPECT_EQ(w.height, 800);
  EXPECT_FALSE(w.decorations);
  EXPECT_TRUE(w.resizable && w.visible && w.focused && w.shadow && w.create_at_start);
  EXPECT_FALSE(w.centered || w.maximized || w.fullscreen || w.always_on_top || w.incognito);
  EXPECT_FALSE(w.zoom_hotkeys);
  EXPECT_TRUE(w.drag_drop_handled_by_shell);
  EXPECT_FALSE(w.data_directory);

  EXPECT_FALSE(ctx.security.content_security_policy);
  EXPECT_EQ(ctx.security.asset_protocol_scope, std::vector<std::string>{"**"});
  ASSERT_TRUE(ctx.authority);
  const GrantList from_files = grants_from_app_folder();
  EXPECT_FALSE(from_files.empty());
  EXPECT_EQ(names_of(ctx.authority->grants()), names_of(from_files));
  // Equal names are not enough: each grant's windows and scope must match too.
  EXPECT_TRUE(ctx.authority->grants() == from_files) << "a grant's windows or scope differ";
  ASSERT_TRUE(ctx.assets);
  EXPECT_TRUE(ctx.assets->lookup("/index.html"));
}

TEST(Context, DefaultIconIsAnOpaqueWordOnWhite) {
  auto ctx = generate_context().value();
  const auto& icon = ctx.default_window_icon;
  ASSERT_EQ(icon.width, 32);
  ASSERT_EQ(icon.height, 32);
  // 32 by 32 pixels at 4 bytes each is 4096 bytes.
  ASSERT_EQ(icon.rgba.size(), 4096u);
  int white = 0, ink = 0;
  for (std::size_t i = 0; i < icon.rgba.size(); i += 4) {
    EXPECT_EQ(icon.rgba[i + 3], 255) << "pixel " << i / 4;
    if (icon.rgba[i] == 255 && icon.rgba[i + 1] == 255 && icon.rgba[i + 2] == 255) {
      ++white;
    } else if (icon.rgba[i + 2] > icon.rgba[i] && icon.rgba[i] < 64) {
      ++ink;
    }
  }
  // Each of the 1024 pixels must be either pure white or ink, with nothing in between.
  EXPECT_EQ(white + ink, 1024);
  EXPECT_GT(ink, 50);
  EXPECT_GT(white, ink);
}

TEST(Context, ParsesVersionsStrictly) {
  EXPECT_EQ(parse_semver("0.3.3").value(), (SemVer{0, 3, 3}));
  EXPECT_EQ(parse_semver("10.20.30").value(), (SemVer{10, 20, 30}));
  // Rejects a missing or extra part, letters, a leading zero, an empty part, a sign and trailing
  // space.
  for (const char* bad : {"", "0.3", "0.3.3.1", "a.b.c", "01.2.3", "1..3", "1.2.-3", "1.2.3 "})
    EXPECT_FALSE(parse_semver(bad)) << bad;
}

}  // namespace
}  // namespace bryl::shell
