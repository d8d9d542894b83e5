/*
 * Turns a JSON permission catalog and a JSON capability into grant and denial lists keyed by
 * request name, then judges calls against them. parse_permission_catalog makes one CatalogEntry
 * per top-level key and expands each listed operation into an allow- and a deny- permission.
 * resolve_capability follows the capability's references, recursing through default sets, and
 * files every resolved operation under the capability's single Grant. PermissionAuthority keeps
 * the result behind a mutex. Its judge refuses any denied name outright; otherwise it keeps only
 * the grants whose origin and window or webview patterns fit the caller.
 */
#include "shell/permissions.h"

#include <algorithm>
#include <set>

namespace bryl::shell {

using nlohmann::ordered_json;

namespace {

AppError catalog_error(const std::string& what) {
  return AppError::message("permission catalog: " + what);
}

// Builds a permission identifier by prefixing the operation and turning each '_' into '-':
// "allow-" and "set_title" give "allow-set-title".
std::string permission_id(std::string_view prefix, std::string_view operation) {
  std::string id(prefix);
  for (char c : operation) id += c == '_' ? '-' : c;
  return id;
}

// Accepts only a JSON array of strings, and an empty array gives an empty list. Any other shape
// fails with a message naming `what`, so the error points at the key that was wrong.
Result<std::vector<std::string>> string_list(const ordered_json& value, const std::string& what) {
  if (!value.is_array()) return catalog_error(what + " is not a list");
  std::vector<std::string> out;
  for (const auto& item : value) {
    if (!item.is_string()) return catalog_error(what + " holds a value that is not text");
    out.push_back(item.get<std::string>());
  }
  return out;
}

// A missing "default" key is an error; "operations" and "extra_permissions" are optional. Each
// operation x yields allow-x, which allows x, and deny-x, which denies it. Extra permissions carry
// only an identifier and an optional scope, and they join the deny group when their identifier
// starts with "deny-".
Result<CatalogEntry> parse_entry(const std::string& key, const ordered_json& body) {
  if (!body.is_object()) return catalog_error(key + " is not an object");
  CatalogEntry entry;
  entry.key = key;
  entry.default_set.identifier = "default";
  if (!body.contains("default")) return catalog_error(key + " has no default set");
  BRYL_TRY(members, string_list(body["default"], key + ".default"));
  entry.default_set.members = std::move(members);

  std::vector<Permission> allows;
  std::vector<Permission> denies;
  if (body.contains("operations")) {
    BRYL_TRY(operations, string_list(body["operations"], key + ".operations"));
    for (const auto& op : operations) {
      allows.push_back(Permission{permission_id("allow-", op), {op}, {}, std::nullopt});
      denies.push_back(Permission{permission_id("deny-", op), {}, {op}, std::nullopt});
    }
  }
  if (body.contains("extra_permissions")) {
    for (const auto& extra : body["extra_permissions"]) {
      if (!extra.is_object() || !extra.contains("identifier") || !extra["identifier"].is_string())
        return catalog_error(key + " has a permission without identifier");
      Permission p;
      p.identifier = extra["identifier"].get<std::string>();
      if (extra.contains("allow_scope")) p.allow_scope = extra["allow_scope"];
      (p.identifier.rfind("deny-", 0) == 0 ? denies : allows).push_back(std::move(p));
    }
  }
  // Sorting each group and then appending the denies after the allows gives the order that
  // CatalogEntry documents.
  auto by_id = [](const Permission& a, const Permission& b) { return a.identifier < b.identifier; };
  std::sort(allows.begin(), allows.end(), by_id);
  std::sort(denies.begin(), denies.end(), by_id);
  entry.permissions = std::move(allows);
  entry.permissions.insert(entry.permissions.end(), std::make_move_iterator(denies.begin()),
                           std::make_move_iterator(denies.end()));
  return entry;
}

// Linear search by key. It returns null when no entry has the key, which resolve reports as an
// unknown plugin.
const CatalogEntry* find_entry(const PermissionCatalog& catalog, std::string_view key) {
  for (const auto& entry : catalog) {
    if (entry.key == key) return &entry;
  }
  return nullptr;
}

// One resolution of a capability: the Grant every resolved operation receives, the grants and
// denials collected so far, and the markers of the default sets currently being expanded, which
// are used to detect cycles.
struct Resolver {
  const PermissionCatalog& catalog;
  Grant grant;
  ResolvedCapability out;
  std::set<std::string> visiting;

  // Appends the grant under the name unless an equal grant is already there, so a permission
  // reached twice through different sets adds it only once.
  static void add(GrantList& list, const std::string& name, const Grant& grant) {
    auto& grants = list[name];
    if (std::find(grants.begin(), grants.end(), grant) == grants.end()) grants.push_back(grant);
  }

  // `reference` is "<entry key>:<permission or set>"; inside a set, a bare member names a
  // permission of the set's own entry.
  Status resolve(const std::string& reference, const std::string& within) {
    // Splitting on the last ':' lets entry keys contain colons: "core:window:default" gives entry
    // "core:window" and id "default". Without a colon the reference stays in `within`, the entry
    // whose set is being expanded.
    std::string entry_key = within;
    std::string id = reference;
    if (auto colon = reference.rfind(':'); colon != std::string::npos) {
      entry_key = reference.substr(0, colon);
      id = reference.substr(colon + 1);
    }
    const CatalogEntry* entry = find_entry(catalog, entry_key);
    if (entry == nullptr) return catalog_error("unknown plugin in " + reference);
    // A set stays marked while its members resolve, and meeting the same marker again means the
    // set reaches itself; that fails instead of recursing forever. The marker is erased
    // afterwards, so a set may still be reached again along another, non-cyclic path.
    if (id == entry->default_set.identifier) {
      std::string marker = entry_key + ":" + id;
      if (!visiting.insert(marker).second) return catalog_error("set refers to itself: " + marker);
      for (const auto& member : entry->default_set.members)
        BRYL_TRY_STATUS(resolve(member, entry_key));
      visiting.erase(marker);
      return ok_status();
    }
    auto it = std::find_if(entry->permissions.begin(), entry->permissions.end(),
                           [&](const Permission& p) { return p.identifier == id; });
    if (it == entry->permissions.end()) return catalog_error("unknown permission " + reference);
    // Each allowed operation becomes a grant and each denied one a denial, both filed under the
    // request name a page sends.
    for (const auto& op : it->allow) add(out.grants, request_name(entry_key, op), grant);
    for (const auto& op : it->deny) add(out.denials, request_name(entry_key, op), grant);
    return ok_status();
  }
};

// A grant fits only when its local flag equals the caller's, and a remote grant also needs its URL
// pattern to match the caller's origin. After that, one matching webview pattern or one matching
// window pattern is enough. A grant whose two lists are both empty fits no caller.
bool grant_fits(const Grant& grant, const Caller& caller) {
  if (grant.local != caller.local_origin) return false;
  if (!grant.local && !glob_match(grant.remote_url_pattern, caller.origin_url)) return false;
  for (const auto& pattern : grant.webviews) {
    if (glob_match(pattern, caller.webview_label)) return true;
  }
  for (const auto& pattern : grant.windows) {
    if (glob_match(pattern, caller.window_label)) return true;
  }
  return false;
}

}  // namespace

Result<PermissionCatalog> parse_permission_catalog(std::string_view json_text) {
  // Parsing with exceptions off turns bad JSON into a discarded value, which is reported rather
  // than thrown. ordered_json keeps key order, so catalog entries follow the document's order.
  ordered_json doc = ordered_json::parse(json_text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return catalog_error("not a JSON object");
  PermissionCatalog catalog;
  for (const auto& [key, body] : doc.items()) {
    BRYL_TRY(entry, parse_entry(key, body));
    catalog.push_back(std::move(entry));
  }
  return catalog;
}

Result<ResolvedCapability> resolve_capability(const PermissionCatalog& catalog,
                                              std::string_view capability_json) {
  ordered_json cap = ordered_json::parse(capability_json, nullptr, false);
  if (cap.is_discarded() || !cap.is_object()) return catalog_error("capability is not an object");
  Resolver resolver{catalog, {}, {}, {}};
  // A capability is local unless it says "local": false. Only then is "remote_url" read; it
  // defaults to an empty pattern, which glob_match matches only against an empty origin URL.
  resolver.grant.local = cap.value("local", true);
  if (!resolver.grant.local) resolver.grant.remote_url_pattern = cap.value("remote_url", "");
  BRYL_TRY(windows, string_list(cap.value("windows", ordered_json::array()), "windows"));
  BRYL_TRY(webviews, string_list(cap.value("webviews", ordered_json::array()), "webviews"));
  // Only window patterns are checked for emptiness, because an empty pattern would match only an
  // empty label.
  for (const auto& w : windows) {
    if (w.empty()) return catalog_error("empty window pattern");
  }
  resolver.grant.windows = std::move(windows);
  resolver.grant.webviews = std::move(webviews);
  BRYL_TRY(permissions,
           string_list(cap.value("permissions", ordered_json::array()), "permissions"));
  // A top-level reference must name its entry, since no enclosing set supplies one. The first
  // failing reference stops the whole resolution.
  for (const auto& reference : permissions) {
    if (reference.find(':') == std::string::npos)
      return catalog_error("permission without plugin: " + reference);
    BRYL_TRY_STATUS(resolver.resolve(reference, {}));
  }
  return std::move(resolver.out);
}

std::string request_name(std::string_view entry_key, std::string_view operation) {
  constexpr std::string_view core = "core:";
  // Only a leading "core:" is removed; any other entry key is kept whole.
  if (entry_key.substr(0, core.size()) == core) entry_key.remove_prefix(core.size());
  std::string name(kPluginPrefix);
  name += entry_key;
  name += '|';
  name += operation;
  return name;
}

std::string refusal_text(std::string_view request_name) {
  return "Command " + std::string(request_name) + " not allowed by ACL";
}

// Iterative wildcard match with a single backtrack point. On a mismatch after a '*', the star
// absorbs one more text character and matching resumes behind it. A star never absorbs '/', so
// "a*" matches "ab" but not "a/b". Trailing stars match empty text, and an empty pattern matches
// only empty text.
bool glob_match(std::string_view pattern, std::string_view text) {
  std::size_t p = 0, t = 0, star = std::string_view::npos, mark = 0;
  while (t < text.size()) {
    // A '*' in the pattern is never treated as a literal character, even when the text holds a
    // '*'.
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t]) && pattern[p] != '*') {
      ++p;
      ++t;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = t;
    } else if (star != std::string_view::npos && text[mark] != '/') {
      p = star + 1;
      t = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

PermissionAuthority::PermissionAuthority(PermissionCatalog catalog, GrantList grants,
                                         GrantList denials, bool app_permissions)
    : catalog_(std::move(catalog)),
      grants_(std::move(grants)),
      denials_(std::move(denials)),
      app_permissions_(app_permissions) {}

std::optional<std::vector<Grant>> PermissionAuthority::judge(std::string_view name,
                                                             const Caller& caller) const {
  std::lock_guard lock(mutex_);
  std::string key(name);
  // A denial for the name refuses every caller, whatever grants exist; only when there is none are
  // the grants filtered by caller.
  if (denials_.contains(key)) return std::nullopt;
  auto it = grants_.find(key);
  if (it == grants_.end()) return std::nullopt;
  std::vector<Grant> kept;
  for (const auto& grant : it->second) {
    if (grant_fits(grant, caller)) kept.push_back(grant);
  }
  // Having no fitting grant is a refusal, the same as an unknown name.
  if (kept.empty()) return std::nullopt;
  return kept;
}

bool PermissionAuthority::app_permissions() const {
  std::lock_guard lock(mutex_);
  return app_permissions_;
}

}  // namespace bryl::shell
