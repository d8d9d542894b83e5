/*
 * Maps a request path on the application's origin to a page asset. The path is percent-decoded and
 * made valid UTF-8, then looked up with fallbacks ending at index.html, and HTML bodies pass
 * through UTF-8 repair as well.
 */
#include "shell/app_origin.h"

#include "shell/content_type.h"
#include "shell/uri_text.h"

namespace bryl::shell {

namespace {

bool ends_with(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

}  // namespace

Result<PageAnswer> answer_app_request(const PageAssets& assets, std::string_view request_path) {
  std::string_view raw = request_path;
  // Only one trailing slash is dropped, so "docs/" is looked up as "docs".
  if (ends_with(raw, "/")) raw.remove_suffix(1);
  std::string path = to_valid_utf8(percent_decode(raw));
  if (path.empty()) {
    path = "index.html";
  } else if (path.front() == '/') {
    path.erase(0, 1);
  }

  std::string found = path;
  auto bytes = assets.lookup(asset_key(found));
  // For "docs" the lookups are "docs", "docs.html", "docs/index.html", then "index.html", so an
  // unknown path is answered by the index page.
  for (const std::string& fallback :
       {path + ".html", path + "/index.html", std::string("index.html")}) {
    if (bytes) break;
    found = fallback;
    bytes = assets.lookup(asset_key(found));
  }
  // Reached only when index.html itself is absent from the assets.
  if (!bytes) return AppError::message("asset not found: " + path);

  PageAnswer answer;
  if (ends_with(found, ".html")) {
    std::string text = to_valid_utf8(
        std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
    answer.body.assign(text.begin(), text.end());
  } else {
    answer.body = std::move(*bytes);
  }
  // The content type follows the path that answered, so a fallback to index.html is served as
  // HTML.
  answer.content_type = content_type_for(found);
  answer.found_path = std::move(found);
  return answer;
}

}  // namespace bryl::shell
