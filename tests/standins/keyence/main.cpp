// bryl-keyence-standin: the code-reader stand-in as a program, for the demo station and the
// window tests. It serves the reader on 127.0.0.1 and takes orders on a second loopback port, one
// line each: "send TEXT" sends TEXT and a CR to every connection, "raw TEXT" sends TEXT as it
// is (\r, \n and \xHH escapes understood), "close" closes every connection.
//
//   bryl-keyence-standin [--port N] [--port-file F] [--control-port-file F] [--lon-reply TEXT]
//                        [--heartbeat-ms N]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "reader_standin.h"

namespace {

std::atomic<bool> ending{false};

// Turns \r, \n and \xHH into bytes, so "\x41" becomes "A". Any other escaped character stands for
// itself, so "\\" gives one backslash, and a backslash at the very end is kept. An \x with fewer
// than two characters after it is not decoded: "\x4" at the end becomes "x4".
std::string unescape(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 >= text.size()) {
      out += text[i];
      continue;
    }
    const char c = text[++i];
    if (c == 'r') {
      out += '\r';
    } else if (c == 'n') {
      out += '\n';
    } else if (c == 'x' && i + 2 < text.size()) {
      out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

// Writes to a temporary file and renames it into place, so a test that polls for the file sees
// either no file or the whole number. An empty path means that file was not asked for.
void write_port_file(const std::string& path, std::uint16_t port) {
  if (path.empty()) return;
  const std::string temporary = path + ".tmp";
  std::ofstream(temporary) << port << "\n";
  std::rename(temporary.c_str(), path.c_str());
}

// Buffers bytes until a LF, so an order split across reads still works, and drops a trailing CR so
// CRLF clients work too. Each line, including an empty or unknown one, is answered "ok\n" only
// after its action, so a client can wait for that reply before sending its next order. The
// connection ends when the peer closes it or recv fails.
void serve_control(int fd, bryl::test::ReaderStandIn& reader) {
  std::string pending;
  char buffer[4096];
  for (;;) {
    ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    pending.append(buffer, static_cast<std::size_t>(n));
    for (std::size_t lf; (lf = pending.find('\n')) != std::string::npos;) {
      std::string line = pending.substr(0, lf);
      pending.erase(0, lf + 1);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.rfind("send ", 0) == 0) {
        // "send" adds the CR that ends a reader line. "raw" adds nothing, so "raw AB" leaves a
        // part line pending, which a later "close" cuts off mid-line.
        reader.send(line.substr(5) + "\r");
      } else if (line.rfind("raw ", 0) == 0) {
        reader.send(unescape(line.substr(4)));
      } else if (line == "close") {
        reader.close_connections();
      }
      const std::string ack = "ok\n";
      (void)::send(fd, ack.data(), ack.size(), MSG_NOSIGNAL);
    }
  }
  ::close(fd);
}

}  // namespace

int main(int argc, char** argv) {
  std::uint16_t port = 0;
  std::string port_file, control_file;
  std::optional<std::string> lon_reply = std::string("STANDIN-0001\r");
  int heartbeat_ms = 0;
  // Options are read in pairs, and a lone last word is ignored: "--port 0 --heartbeat-ms" parses
  // only --port. A non-numeric value makes stoi throw, which ends the program. Port 0 lets the
  // system pick a free port.
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string key = argv[i], value = argv[i + 1];
    if (key == "--port") {
      port = static_cast<std::uint16_t>(std::stoi(value));
    } else if (key == "--port-file") {
      port_file = value;
    } else if (key == "--control-port-file") {
      control_file = value;
    } else if (key == "--lon-reply") {
      lon_reply = unescape(value);
    } else if (key == "--heartbeat-ms") {
      heartbeat_ms = std::stoi(value);
    } else {
      std::fprintf(stderr, "bryl-keyence-standin: unknown option %s\n", key.c_str());
      return 2;
    }
  }
  // With SIGPIPE ignored, a write to a client that has hung up returns an error instead of ending
  // the process.
  std::signal(SIGPIPE, SIG_IGN);
  bryl::test::ReaderStandIn reader(port);
  reader.set_lon_reply(lon_reply);

  // The address keeps port 0, so the kernel chooses the control port, and getsockname reads it
  // back into address.
  int control = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (::bind(control, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(control, 4) != 0 ||
      ::getsockname(control, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    std::fprintf(stderr, "bryl-keyence-standin: no control port\n");
    return 1;
  }
  // Both files are written only after both sockets listen, so a test that waits for a file can
  // connect at once.
  write_port_file(control_file, ntohs(address.sin_port));
  write_port_file(port_file, reader.port());
  std::printf("code-reader stand-in on 127.0.0.1:%u\n", reader.port());
  // Flushed because stdout is block-buffered when it is a pipe.
  std::fflush(stdout);

  std::thread heartbeat;
  if (heartbeat_ms > 0) {
    // Sends "HEARTBEAT\r" to every connection open at that moment, first after one interval, then
    // once per heartbeat_ms.
    heartbeat = std::thread([&] {
      while (!ending) {
        std::this_thread::sleep_for(std::chrono::milliseconds(heartbeat_ms));
        reader.send("HEARTBEAT\r");
      }
    });
    heartbeat.detach();
  }
  // Never returns. Each control client is served on its own detached thread, so several clients
  // can give orders at the same time. A failed accept is simply retried.
  for (;;) {
    int fd = ::accept4(control, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    std::thread([fd, &reader] { serve_control(fd, reader); }).detach();
  }
}
