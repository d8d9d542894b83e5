/*
 * Performs one HTTPS GET through libcurl and streams the result to caller-supplied sinks:
 * on_status sees the final status once, and on_body sees each chunk of the body. A Transfer shared
 * by both callbacks records the status and whether a sink stopped the transfer. https_get turns
 * curl's result and those flags into an HttpOutcome whose failure names the stage that failed.
 * libcurl's global setup runs once per process, before the first handle is created.
 */
#include "platform/https_get.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace bryl::platform {

namespace {

struct Transfer {
  const HttpSinks* sinks;
  std::optional<int> status;
  // Set when on_status returned false; a stop at this point is an accepted outcome, not a failure.
  bool stopped_at_status = false;
  // Set when on_body returned false, so the failure text names the refusal instead of curl's write
  // error.
  bool refused_body = false;
  CURL* curl = nullptr;
};

// A blank header line ends one response head; redirects and interim answers are followed by
// another head, so only a final status is handed on.
size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t n = size * count;
  const std::string_view line(data, n);
  if (line != "\r\n" && line != "\n") return n;
  long code = 0;
  curl_easy_getinfo(t->curl, CURLINFO_RESPONSE_CODE, &code);
  // Example: a 301 or 100 head is skipped and the next head is awaited, while a 304 counts as
  // final.
  const bool interim = code < 200 || (code >= 300 && code < 400 && code != 304);
  // A status already set means a head was handed on before, so any later blank line is ignored.
  if (interim || t->status) return n;
  t->status = static_cast<int>(code);
  if (t->sinks->on_status && !t->sinks->on_status(static_cast<int>(code))) {
    t->stopped_at_status = true;
    // Returning fewer bytes than were given makes curl abort the transfer.
    return 0;
  }
  return n;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t n = size * count;
  // Stops any body data that arrives after the status sink declined.
  if (t->stopped_at_status) return 0;
  if (t->sinks->on_body && !t->sinks->on_body(std::string_view(data, n))) {
    t->refused_body = true;
    return 0;
  }
  return n;
}

void init_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

HttpOutcome https_get(const std::string& url, std::chrono::milliseconds total_timeout,
                      const HttpSinks& sinks) {
  init_once();
  HttpOutcome outcome;
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) {
    outcome.failure = HttpFailure{HttpStage::Setup, "the HTTP client could not be created"};
    return outcome;
  }
  Transfer transfer{&sinks, std::nullopt, false, false, curl.get()};
  char error_text[CURL_ERROR_SIZE] = {};
  CURL* c = curl.get();
  bool set = curl_easy_setopt(c, CURLOPT_URL, url.c_str()) == CURLE_OK;
  set = set && curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error_text) == CURLE_OK;
  // NOSIGNAL keeps curl from using signals for timeouts, which matters when transfers run on
  // several threads.
  set = set && curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L) == CURLE_OK;
  // Only https is allowed, both for the first request and for any redirect it follows.
  set = set && curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https") == CURLE_OK;
  set = set && curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https") == CURLE_OK;
  set = set && curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK;
  set = set && curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L) == CURLE_OK;
  set = set && curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK;
  set = set && curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK;
  set = set && curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(total_timeout.count())) ==
                   CURLE_OK;
  set = set && curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header) == CURLE_OK;
  set = set && curl_easy_setopt(c, CURLOPT_HEADERDATA, &transfer) == CURLE_OK;
  set = set && curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body) == CURLE_OK;
  set = set && curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer) == CURLE_OK;
  if (!set) {
    outcome.failure =
        HttpFailure{HttpStage::Setup, error_text[0] ? error_text : "unsupported client option"};
    return outcome;
  }
  const CURLcode code = curl_easy_perform(c);
  outcome.status = transfer.status;
  // A stop at the status ends in a curl write error, yet it counts as success with the status
  // recorded.
  if (code == CURLE_OK || transfer.stopped_at_status) return outcome;
  std::string text = error_text[0] ? error_text : curl_easy_strerror(code);
  if (transfer.refused_body) text = "the body was refused";
  outcome.failure =
      HttpFailure{transfer.status ? HttpStage::Body : HttpStage::Request, std::move(text)};
  return outcome;
}

}  // namespace bryl::platform
