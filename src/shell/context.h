// The application context the shell is built from: identity, window record, permissions and
// the page assets.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "lib/app_version.h"
#include "lib/result.h"
#include "shell/page_assets.h"
#include "shell/permissions.h"

namespace bryl::shell {

struct SemVer {
  int major = 0;
  int minor = 0;
  int patch = 0;
  bool operator==(const SemVer&) const = default;
};

Result<SemVer> parse_semver(std::string_view text);

struct PackageInfo {
  std::string name;
  SemVer version;
  std::string package_name;
  std::string authors;
  std::string description;
};

// One window the shell opens. Fields the record leaves unset take the shell's defaults.
struct WindowConfig {
  std::string label;
  bool create_at_start = true;
  std::string start_document;
  std::string title;
  double width = 800;
  double height = 600;
  bool centered = false;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool fullscreen = false;
  bool focused = true;
  bool focusable = true;
  bool transparent = false;
  bool maximized = false;
  bool visible = true;
  bool decorations = true;
  bool always_on_bottom = false;
  bool always_on_top = false;
  bool visible_on_all_workspaces = false;
  bool content_protected = false;
  bool skip_taskbar = false;
  bool shadow = true;
  bool drag_drop_handled_by_shell = true;
  bool zoom_hotkeys = false;
  bool browser_extensions = false;
  bool secure_scheme = false;
  bool incognito = false;
  bool scripts_disabled = false;
  bool link_preview = true;
  std::optional<std::string> data_directory;
};

struct SecurityConfig {
  std::optional<std::string> content_security_policy;
  bool freeze_prototype = false;
  std::vector<std::string> asset_protocol_scope;
};

struct WindowIcon {
  std::span<const std::uint8_t> rgba;  // refers to constant data of the executable
  int width = 0;
  int height = 0;
};

struct AppContext {
  std::string product_name = "bryl";
  std::string identifier = "com.drelmovant.bryl";
  std::string version = kAppVersion;
  PackageInfo package;
  std::vector<WindowConfig> windows;
  SecurityConfig security;
  WindowIcon default_window_icon;
  // Shared so the context stays copyable; neither changes after creation.
  std::shared_ptr<const PermissionAuthority> authority;
  std::shared_ptr<const PageAssets> assets;
};

// Builds the context from the page assets that the start-up routine assembled.
Result<AppContext> create_app_context(PageAssets assets);

// The same from the page compiled into this executable; run() calls it on a thread of its own
// with a large stack.
Result<AppContext> generate_context();

}  // namespace bryl::shell
