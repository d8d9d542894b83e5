/*
 * Performs one GET over https with WinHTTP within a total time bound and hands the status and body
 * chunks to the caller's sinks. https_get checks the scheme, splits the URL, and opens session,
 * connection and request handles held by InternetHandle, so each is closed on every return. Before
 * every blocking step, limit_waits resets WinHTTP's time-outs to whatever remains of the deadline.
 * Failures come back as an HttpOutcome naming the stage and the text, and they carry the status
 * once it is known.
 */
#include "platform/https_get.h"

#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <utility>

#include "platform/windows/win32_text.h"

namespace bryl::platform {

namespace {

using Clock = std::chrono::steady_clock;

// Owns one WinHTTP handle; copying is deleted so the handle is closed exactly once.
class InternetHandle {
 public:
  explicit InternetHandle(HINTERNET handle) : handle_(handle) {}
  InternetHandle(const InternetHandle&) = delete;
  InternetHandle& operator=(const InternetHandle&) = delete;
  ~InternetHandle() {
    if (handle_) WinHttpCloseHandle(handle_);
  }
  HINTERNET get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }

 private:
  HINTERNET handle_;
};

// WinHTTP's own codes are not in the system's message table everywhere (wine has none), so the
// common ones are named here.
std::string winhttp_error_text(DWORD code) {
  const char* text = nullptr;
  switch (code) {
    case ERROR_WINHTTP_TIMEOUT:
      text = "The operation timed out";
      break;
    case ERROR_WINHTTP_NAME_NOT_RESOLVED:
      text = "The server name could not be resolved";
      break;
    case ERROR_WINHTTP_CANNOT_CONNECT:
      text = "A connection with the server could not be established";
      break;
    case ERROR_WINHTTP_CONNECTION_ERROR:
      text = "The connection with the server was reset or terminated";
      break;
    case ERROR_WINHTTP_SECURE_CHANNEL_ERROR:
      text = "The secure connection could not be set up";
      break;
    case ERROR_WINHTTP_SECURE_FAILURE:
    case ERROR_WINHTTP_SECURE_INVALID_CA:
    case ERROR_WINHTTP_SECURE_CERT_CN_INVALID:
    case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID:
    case ERROR_WINHTTP_SECURE_INVALID_CERT:
      text = "The server's certificate could not be verified";
      break;
    case ERROR_WINHTTP_INVALID_SERVER_RESPONSE:
      text = "The server response could not be parsed";
      break;
    case ERROR_WINHTTP_REDIRECT_FAILED:
      text = "The redirect failed";
      break;
    case ERROR_WINHTTP_UNRECOGNIZED_SCHEME:
    case ERROR_WINHTTP_INVALID_URL:
      text = "The URL is invalid";
      break;
    default:
      return win32_error_text(code);
  }
  // Named codes get their own text followed by the numeric code; all others take the system's
  // text.
  return std::string(text) + " (os error " + std::to_string(code) + ")";
}

// The status is left empty for failures that happen before the response headers are read.
HttpOutcome failed(HttpStage stage, std::string text, std::optional<int> status = std::nullopt) {
  return HttpOutcome{status, HttpFailure{stage, std::move(text)}};
}

// Must be called right after the failing WinHTTP call, before anything else can change the
// thread's last error.
HttpOutcome failed_now(HttpStage stage, std::optional<int> status = std::nullopt) {
  return failed(stage, winhttp_error_text(GetLastError()), status);
}

// What is left of the bound, at least 1 ms (0 would mean no time-out to WinHTTP).
int remaining_ms(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  // Examples: 250 ms left gives 250, a deadline already 40 ms past gives 1, and anything above
  // 0x7fffffff ms is clipped to that value.
  return static_cast<int>(std::clamp<long long>(left.count(), 1, 0x7fffffff));
}

// Every wait of the next step gets what is left of the whole run.
bool limit_waits(HINTERNET request, Clock::time_point deadline) {
  const int left = remaining_ms(deadline);
  // The wait for the response is a separate option from the four time-outs set by
  // WinHttpSetTimeouts; a failure of either setting fails the call.
  DWORD response_wait = static_cast<DWORD>(left);
  return WinHttpSetTimeouts(request, left, left, left, left) &&
         WinHttpSetOption(request, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &response_wait,
                          sizeof response_wait);
}

bool is_https(const std::string& url) {
  constexpr std::string_view scheme = "https://";
  if (url.size() < scheme.size()) return false;
  for (std::size_t i = 0; i < scheme.size(); ++i) {
    const char c = url[i] >= 'A' && url[i] <= 'Z' ? static_cast<char>(url[i] - 'A' + 'a') : url[i];
    if (c != scheme[i]) return false;
  }
  return true;
}

// 304 is excluded because it does not move the request to another address.
bool is_redirect(int status) {
  return status >= 300 && status < 400 && status != 304;
}

}  // namespace

HttpOutcome https_get(const std::string& url, std::chrono::milliseconds total_timeout,
                      const HttpSinks& sinks) {
  const Clock::time_point deadline = Clock::now() + total_timeout;
  // This early check runs before any handle is opened; the scheme is checked again after
  // WinHttpCrackUrl has parsed it.
  if (!is_https(url)) return failed(HttpStage::Request, "Only https addresses are allowed: " + url);
  const std::wstring wide_url = to_wide(url);
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  // Lengths of -1 ask WinHttpCrackUrl for pointers into wide_url; they are copied into strings
  // just below, while wide_url is still alive.
  parts.dwHostNameLength = static_cast<DWORD>(-1);
  parts.dwUrlPathLength = static_cast<DWORD>(-1);
  parts.dwExtraInfoLength = static_cast<DWORD>(-1);
  if (!WinHttpCrackUrl(wide_url.c_str(), 0, 0, &parts)) return failed_now(HttpStage::Request);
  if (parts.nScheme != INTERNET_SCHEME_HTTPS) {
    return failed(HttpStage::Request, "Only https addresses are allowed: " + url);
  }
  const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
  std::wstring path(parts.lpszUrlPath, parts.dwUrlPathLength);
  path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
  if (path.empty()) path = L"/";

  // The handles are destroyed in reverse order: request, then connection, then session.
  InternetHandle session(WinHttpOpen(L"bryl", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY,
                                     WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
  if (!session) return failed_now(HttpStage::Setup);
  InternetHandle connection(WinHttpConnect(session.get(), host.c_str(), parts.nPort, 0));
  if (!connection) return failed_now(HttpStage::Setup);
  InternetHandle request(WinHttpOpenRequest(connection.get(), L"GET", path.c_str(), nullptr,
                                            WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                            WINHTTP_FLAG_SECURE));
  if (!request) return failed_now(HttpStage::Setup);
  // Certificates are checked by default; these keep a redirect on https and bound their number.
  DWORD redirect_policy = WINHTTP_OPTION_REDIRECT_POLICY_DISALLOW_HTTPS_TO_HTTP;
  DWORD max_redirects = 10;
  if (!WinHttpSetOption(request.get(), WINHTTP_OPTION_REDIRECT_POLICY, &redirect_policy,
                        sizeof redirect_policy) ||
      !WinHttpSetOption(request.get(), WINHTTP_OPTION_MAX_HTTP_AUTOMATIC_REDIRECTS, &max_redirects,
                        sizeof max_redirects) ||
      !limit_waits(request.get(), deadline)) {
    return failed_now(HttpStage::Setup);
  }

  if (!WinHttpSendRequest(request.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA,
                          0, 0, 0)) {
    return failed_now(HttpStage::Request);
  }
  // Waits are set again because sending used up part of the bound.
  if (!limit_waits(request.get(), deadline) || !WinHttpReceiveResponse(request.get(), nullptr)) {
    return failed_now(HttpStage::Request);
  }
  DWORD code = 0;
  DWORD size = sizeof code;
  // WINHTTP_QUERY_FLAG_NUMBER makes the status come back as a DWORD rather than text.
  if (!WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                           WINHTTP_HEADER_NAME_BY_INDEX, &code, &size, WINHTTP_NO_HEADER_INDEX)) {
    return failed_now(HttpStage::Request);
  }
  const int status = static_cast<int>(code);
  // A redirect still standing here is one the policy would not follow (to plain http).
  if (is_redirect(status)) {
    return failed(HttpStage::Request,
                  "A redirect away from https was refused (HTTP " + std::to_string(status) + ")");
  }
  // An on_status that returns false ends the run with the status and no failure, and the body is
  // not read. Without that sink, the body is always read.
  if (sinks.on_status && !sinks.on_status(status)) return HttpOutcome{status, std::nullopt};

  // One 64 KiB buffer is reused for every read; only the first `got` bytes are handed on.
  std::string buffer(64 * 1024, '\0');
  while (true) {
    // Because each read's time-out never drops below 1 ms, this check is what stops a run of reads
    // that each return in time from going past the deadline.
    if (Clock::now() >= deadline) {
      return failed(HttpStage::Body, winhttp_error_text(ERROR_WINHTTP_TIMEOUT), status);
    }
    DWORD got = 0;
    if (!limit_waits(request.get(), deadline) ||
        !WinHttpReadData(request.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &got)) {
      return failed_now(HttpStage::Body, status);
    }
    // A read of zero bytes marks the end of the body.
    if (got == 0) break;
    // An on_body that returns false turns the run into a Body-stage failure.
    if (sinks.on_body && !sinks.on_body(std::string_view(buffer.data(), got))) {
      return failed(HttpStage::Body, "the body was refused", status);
    }
  }
  return HttpOutcome{status, std::nullopt};
}

}  // namespace bryl::platform
