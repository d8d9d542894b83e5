// The application's own scheme, answered from the page assets, and the asset protocol,
// answered from local files.
#include <libsoup/soup.h>

#include <cstdio>

#include "shell/app_origin.h"
#include "shell/asset_protocol.h"
#include "shell/webkitgtk/webkit_shell.h"

namespace bryl::shell::webkitgtk {

namespace {

// The body moves into a heap vector that the GBytes frees once the stream is done with it. The
// size is read before the bytes reference is dropped.
void finish(WebKitURISchemeRequest* request, int status, const std::string& content_type,
            std::vector<std::uint8_t> body,
            const std::vector<std::pair<std::string, std::string>>& headers) {
  auto* owned = new std::vector<std::uint8_t>(std::move(body));
  GBytes* bytes = g_bytes_new_with_free_func(
      owned->data(), owned->size(),
      [](gpointer p) { delete static_cast<std::vector<std::uint8_t>*>(p); }, owned);
  gsize size = g_bytes_get_size(bytes);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
  g_object_unref(stream);
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), nullptr);
  if (!content_type.empty())
    webkit_uri_scheme_response_set_content_type(response, content_type.c_str());
  SoupMessageHeaders* soup_headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // WebKit takes the type from these headers once they are set.
  if (!content_type.empty())
    soup_message_headers_replace(soup_headers, "Content-Type", content_type.c_str());
  for (const auto& [name, value] : headers) {
    // Content-Type entries in the header list are skipped, so the value replaced above is the only
    // one.
    if (name == "Content-Type") continue;
    soup_message_headers_append(soup_headers, name.c_str(), value.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(response, soup_headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

// The path of the request's URL as it was written, still percent-encoded.
std::string encoded_path(WebKitURISchemeRequest* request) {
  GUri* uri = g_uri_parse(webkit_uri_scheme_request_get_uri(request), G_URI_FLAGS_ENCODED, nullptr);
  if (uri == nullptr) return "/";
  std::string path = g_uri_get_path(uri);
  g_uri_unref(uri);
  return path;
}

void on_app_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* shell = static_cast<WebKitShell*>(data);
  const auto& assets = shell->app().context().assets;
  // Without page assets, every app request fails as not found.
  if (!assets) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no page assets");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  auto answer = answer_app_request(*assets, encoded_path(request));
  // A failed lookup is logged to stderr and also reaches WebKit as a not-found error.
  if (!answer) {
    std::string text = answer.error().display();
    std::fprintf(stderr, "%s\n", text.c_str());
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, text.c_str());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  std::vector<std::pair<std::string, std::string>> headers;
  // An app answer adds only the optional Content-Security-Policy header; the type travels through
  // content_type.
  if (answer->csp_header) headers.emplace_back("Content-Security-Policy", *answer->csp_header);
  finish(request, 200, answer->content_type, std::move(answer->body), headers);
}

void on_asset_request(WebKitURISchemeRequest* request, gpointer) {
  // The Range value is copied into an owned string because range_view points into it.
  std::optional<std::string> range;
  if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request)) {
    if (const char* value = soup_message_headers_get_one(headers, "Range")) range = value;
  }
  std::optional<std::string_view> range_view;
  if (range) range_view = *range;
  // Files are read on the main thread: the page reads one short warning sound at a time.
  AssetAnswer answer = answer_asset_request(encoded_path(request), range_view);
  std::string content_type;
  // The type comes from the answer's own Content-Type header; if there are several, the last one
  // wins.
  for (const auto& [name, value] : answer.headers) {
    if (name == "Content-Type") content_type = value;
  }
  // The status comes from the asset answer, not a fixed 200.
  finish(request, answer.status, content_type, std::move(answer.body), answer.headers);
}

}  // namespace

void register_schemes(WebKitShell& shell) {
  WebKitWebContext* context = shell.web_context();
  // Both handlers receive the shell as user data, with no destroy notify.
  webkit_web_context_register_uri_scheme(context, kAppScheme, on_app_request, &shell, nullptr);
  webkit_web_context_register_uri_scheme(context, kAssetScheme, on_asset_request, &shell, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  // The page fetches asset URLs from its own origin, a cross-origin read.
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kAssetScheme);
}

}  // namespace bryl::shell::webkitgtk
