// The permission authority: which built-in shell operations a page may call, judged from the
// permission catalog and the grants that the program's capability resolves to.
#pragma once

#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lib/result.h"

namespace bryl::shell {

// Request names of built-in operations read "plugin:<plugin>|<operation>"; program commands
// carry no prefix.
inline constexpr std::string_view kPluginPrefix = "plugin:";

struct Permission {
  std::string identifier;
  std::vector<std::string> allow;
  std::vector<std::string> deny;
  std::optional<nlohmann::ordered_json> allow_scope;
};

struct PermissionSet {
  std::string identifier;
  std::string description;
  std::vector<std::string> members;
};

struct CatalogEntry {
  std::string key;
  PermissionSet default_set;
  std::vector<Permission> permissions;  // all "allow-" first, each group in identifier order
};

using PermissionCatalog = std::vector<CatalogEntry>;

struct Grant {
  bool local = true;
  std::string remote_url_pattern;  // for a remote grant
  std::vector<std::string> windows;
  std::vector<std::string> webviews;
  bool operator==(const Grant&) const = default;
};

using GrantList = std::map<std::string, std::vector<Grant>>;

struct Caller {
  std::string window_label;
  std::string webview_label;
  bool local_origin = true;
  std::string origin_url;  // for a remote page
};

Result<PermissionCatalog> parse_permission_catalog(std::string_view json_text);

struct ResolvedCapability {
  GrantList grants;
  GrantList denials;
};
Result<ResolvedCapability> resolve_capability(const PermissionCatalog& catalog,
                                              std::string_view capability_json);

// "core:window" and "minimize" give "plugin:window|minimize".
std::string request_name(std::string_view entry_key, std::string_view operation);
std::string refusal_text(std::string_view request_name);
// Glob with "*" (any run, not "/") and "?" (one character).
bool glob_match(std::string_view pattern, std::string_view text);

class PermissionAuthority {
 public:
  PermissionAuthority(PermissionCatalog catalog, GrantList grants, GrantList denials,
                      bool app_permissions);

  // The grants that let `caller` run the built-in operation `name`; nothing means refused.
  std::optional<std::vector<Grant>> judge(std::string_view name, const Caller& caller) const;
  bool app_permissions() const;

  const PermissionCatalog& catalog() const { return catalog_; }
  const GrantList& grants() const { return grants_; }

 private:
  mutable std::mutex mutex_;
  PermissionCatalog catalog_;
  GrantList grants_;
  GrantList denials_;
  bool app_permissions_ = false;
};

}  // namespace bryl::shell
