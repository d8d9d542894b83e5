// The update's HTTPS client through WinHTTP: what it refuses and how a request that gets no
// answer ends.
#include <gtest/gtest.h>
#include <winsock2.h>
#include <ws2tcpip.h>

#include "platform/https_get.h"

namespace bryl {
namespace {

using namespace std::chrono_literals;

// A listening socket on 127.0.0.1 that never answers: connections are made by the system and
// then left waiting.
class SilentListener {
 public:
  SilentListener() {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    socket_ = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int size = sizeof address;
    if (::bind(socket_, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
        ::listen(socket_, 4) == 0 &&
        ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
      port_ = ntohs(address.sin_port);
    }
  }
  ~SilentListener() {
    closesocket(socket_);
    WSACleanup();
  }
  int port() const { return port_; }

 private:
  SOCKET socket_ = INVALID_SOCKET;
  int port_ = 0;
};

struct Seen {
  int statuses = 0;
  int pieces = 0;
};

platform::HttpOutcome get(const std::string& url, std::chrono::milliseconds timeout, Seen& seen) {
  platform::HttpSinks sinks;
  sinks.on_status = [&](int) { return ++seen.statuses, true; };
  sinks.on_body = [&](std::string_view) { return ++seen.pieces, true; };
  return platform::https_get(url, timeout, sinks);
}

TEST(WinHttpGet, RefusalsAndUnansweredRequestsEndAsRequestFailures) {
  SilentListener silent;
  ASSERT_NE(silent.port(), 0);
  struct Case {
    std::string url;
    std::string text_part;
  };
  const Case cases[] = {
      {"http://127.0.0.1:" + std::to_string(silent.port()) + "/bryl.exe",
       "Only https addresses are allowed"},
      {"ftp://127.0.0.1/bryl.exe", "Only https addresses are allowed"},
      {"https://", "(os error"},
      // Port 1 of the loopback: nothing listens there.
      {"https://127.0.0.1:1/version.json", "(os error"},
      // No TLS answer: the wait ends with the bound (wine names it a channel error).
      {"https://127.0.0.1:" + std::to_string(silent.port()) + "/version.json", "(os error 12"},
  };
  for (const auto& c : cases) {
    Seen seen;
    const auto outcome = get(c.url, 1500ms, seen);
    ASSERT_TRUE(outcome.failure.has_value()) << c.url;
    EXPECT_EQ(outcome.failure->stage, platform::HttpStage::Request) << c.url;
    EXPECT_NE(outcome.failure->text.find(c.text_part), std::string::npos)
        << c.url << ": " << outcome.failure->text;
    EXPECT_FALSE(outcome.failure->text.starts_with("Unknown error")) << outcome.failure->text;
    EXPECT_FALSE(outcome.status.has_value()) << c.url;
    EXPECT_EQ(seen.statuses + seen.pieces, 0) << c.url;
  }
}

}  // namespace
}  // namespace bryl
