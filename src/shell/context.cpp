/*
 * Assembles the shell's application context: one main window record, an asset scope, the shared
 * page assets, the package identity with its parsed version, and a permission authority built from
 * the compiled-in catalog and main capability.
 */
#include "shell/context.h"

#include <charconv>

#include "shell/app_data.h"

namespace bryl::shell {

namespace {

// Only these fields differ from WindowConfig's defaults; the main window is drawn without
// decorations.
WindowConfig main_window_record() {
  WindowConfig w;
  w.label = "main";
  w.start_document = "index.html";
  w.title = "BRYL Tracability";
  w.width = 1200;
  w.height = 800;
  w.decorations = false;
  return w;
}

}  // namespace

Result<SemVer> parse_semver(std::string_view text) {
  SemVer v;
  int* parts[] = {&v.major, &v.minor, &v.patch};
  std::string_view rest = text;
  for (int i = 0; i < 3; ++i) {
    std::size_t dot = i < 2 ? rest.find('.') : rest.size();
    if (dot == std::string_view::npos)
      return AppError::message("not a version: " + std::string(text));
    std::string_view part = rest.substr(0, dot);
    auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), *parts[i]);
    // Rejects empty parts, signs, overflow, trailing text and leading zeros: "1.02.3" fails, while
    // "1.20.3" gives {1, 20, 3}.
    if (part.empty() || part[0] < '0' || part[0] > '9' || ec != std::errc() ||
        end != part.data() + part.size() || (part.size() > 1 && part[0] == '0'))
      return AppError::message("not a version: " + std::string(text));
    rest = i < 2 ? rest.substr(dot + 1) : std::string_view();
  }
  return v;
}

Result<AppContext> create_app_context(PageAssets assets) {
  AppContext context;
  context.windows.push_back(main_window_record());
  context.security.asset_protocol_scope = {"**"};
  context.assets = std::make_shared<const PageAssets>(std::move(assets));

  BRYL_TRY(version, parse_semver(context.version));
  context.package = PackageInfo{context.product_name, version, "BRYL", "Drelmovant",
                                "Traceability station of the BRYL line"};

  // The authority comes last, from the parsed catalog and the main capability's grants and
  // denials.
  BRYL_TRY(catalog, parse_permission_catalog(permission_catalog_json()));
  BRYL_TRY(resolved, resolve_capability(catalog, main_capability_json()));
  context.authority = std::make_shared<const PermissionAuthority>(
      std::move(catalog), std::move(resolved.grants), std::move(resolved.denials), false);

  context.default_window_icon =
      WindowIcon{default_window_icon_rgba(), kWindowIconSize, kWindowIconSize};
  return context;
}

Result<AppContext> generate_context() {
  return create_app_context(embedded_page_assets());
}

}  // namespace bryl::shell
