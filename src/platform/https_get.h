// One HTTPS GET with a bound on its whole run: certificates checked against the system's trust
// store, https only (redirects included), the body handed over piece by piece.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace bryl::platform {

// Where a request failed: the client could not be set up, no response head arrived, or the body
// could not be read to its end (a sink that refused a piece included).
enum class HttpStage { Setup, Request, Body };

struct HttpFailure {
  HttpStage stage;
  std::string text;  // the client's own error text
};

struct HttpOutcome {
  std::optional<int> status;  // the final response's status, once its head arrived
  std::optional<HttpFailure> failure;
};

struct HttpSinks {
  // Called once with the final status; false ends the transfer there (no failure is reported).
  std::function<bool(int status)> on_status;
  // Called with each piece of the body; false ends the transfer as a body failure.
  std::function<bool(std::string_view piece)> on_body;
};

HttpOutcome https_get(const std::string& url, std::chrono::milliseconds total_timeout,
                      const HttpSinks& sinks);

}  // namespace bryl::platform
