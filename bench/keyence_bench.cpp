// A line from the code-reader stand-in to `qr-scanned` out of the listener, beside a bare
// loopback TCP echo measured in the same run; and 1,000 lines a second for 10 s, counting lines
// lost or doubled.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include "reader_standin.h"
#include "runtime/runtime.h"
#include "services/scanner/keyence_listener.h"
#include "support/run_sync.h"

namespace {

using namespace bryl;
using namespace std::chrono_literals;

// Collects listener events under one mutex: qr-scanned payloads in arrival order in seen, and the
// latest keyence-status-changed value in connected. changed wakes waiters after every event.
struct Lines {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> seen;
  bool connected = false;
  // The emitter captures this, so the Lines object must outlive any listener that calls it.
  Emitter emitter() {
    return [this](const std::string& event, const nlohmann::ordered_json& payload) {
      std::lock_guard l(mutex);
      if (event == "qr-scanned") seen.push_back(payload.get<std::string>());
      if (event == "keyence-status-changed") connected = payload.get<bool>();
      changed.notify_all();
    };
  }
  // Returns false if fewer than n lines have arrived when limit runs out.
  bool wait_count(std::size_t n, std::chrono::milliseconds limit) {
    std::unique_lock l(mutex);
    return changed.wait_for(l, limit, [&] { return seen.size() >= n; });
  }
};

struct ListenerRig {
  Runtime runtime{2, 1};
  test::ReaderStandIn reader;
  KeyenceListenerState state;
  Lines lines;
  ListenerRig() {
    // mkdtemp rewrites the XXXXXX inside the char array. An empty file named bryl is created there
    // and APPIMAGE is pointed at it before the listener starts.
    char pattern[] = "/tmp/bryl-bench-keyence-XXXXXX";
    const std::filesystem::path root = mkdtemp(pattern);
    std::FILE* f = std::fopen((root / "bryl").c_str(), "w");
    std::fclose(f);
    setenv("APPIMAGE", (root / "bryl").c_str(), 1);
    (void)test::run_sync(
        runtime, start_keyence_listener(state, lines.emitter(), "127.0.0.1", reader.port()));
    // Readiness is judged by waiting up to 5 s for the reader to see one accepted connection, then
    // up to 5 s for a status event reporting connected.
    reader.wait_for_accepted(1, 5s);
    std::unique_lock l(lines.mutex);
    lines.changed.wait_for(l, 5s, [&] { return lines.connected; });
  }
  // The destructor body runs before members are destroyed, so lines and reader still exist while
  // the listener stops.
  ~ListenerRig() { (void)test::run_sync(runtime, stop_keyence_listener(state, lines.emitter())); }
};

void BM_LineToQrScanned(benchmark::State& state) {
  ListenerRig rig;
  std::size_t sent = 0;
  // Each line carries a new number and the wait is for the total sent so far, so iteration k waits
  // for its own line.
  for (auto _ : state) {
    rig.reader.send("SN" + std::to_string(sent++) + "\r");
    rig.lines.wait_count(sent, 5s);
  }
}
BENCHMARK(BM_LineToQrScanned)->UseRealTime()->Unit(benchmark::kMicrosecond);

// Reference round trip: a bare loopback echo of a 10-byte line, with no listener in the path.
void BM_LoopbackEcho(benchmark::State& state) {
  int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  // The port is left at 0 so bind picks a free one. getsockname then reads the chosen port back
  // into address for connect.
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::listen(listener, 1);
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  std::thread echo([listener] {
    int fd = ::accept(listener, nullptr, nullptr);
    char buffer[1024];
    for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) ::send(fd, buffer, n, 0);
    ::close(fd);
  });
  int client = ::socket(AF_INET, SOCK_STREAM, 0);
  ::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address);
  int on = 1;
  ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  char buffer[64];
  for (auto _ : state) {
    ::send(client, "SN0000001\r", 10, 0);
    std::size_t got = 0;
    while (got < 10) got += static_cast<std::size_t>(::recv(client, buffer, sizeof buffer, 0));
  }
  ::close(client);
  // Closing the client makes the echo thread's recv return 0, which ends its loop so join returns.
  echo.join();
  ::close(listener);
}
BENCHMARK(BM_LoopbackEcho)->UseRealTime()->Unit(benchmark::kMicrosecond);

// 1,000 lines a second for 10 s; the counters say how many arrived, and how many were lost,
// doubled or out of order.
void BM_ThousandLinesASecond(benchmark::State& state) {
  // The single iteration builds its own rig, so seen starts empty.
  for (auto _ : state) {
    ListenerRig rig;
    const int total = 10000;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < total; ++i) {
      // Sleeping until a fixed offset from start puts line i at i ms, so one late send does not
      // delay every later one.
      std::this_thread::sleep_until(start + std::chrono::microseconds(1000 * i));
      rig.reader.send("LINE" + std::to_string(i) + "\r\n");
    }
    rig.lines.wait_count(total, 10s);
    std::lock_guard l(rig.lines.mutex);
    int in_order = 0;
    for (std::size_t i = 0; i < rig.lines.seen.size(); ++i) {
      in_order += rig.lines.seen[i] == "LINE" + std::to_string(i);
    }
    state.counters["arrived"] = static_cast<double>(rig.lines.seen.size());
    state.counters["lost_doubled_or_moved"] =
        static_cast<double>(total - in_order) +
        static_cast<double>(rig.lines.seen.size() > total ? rig.lines.seen.size() - total : 0);
  }
}
BENCHMARK(BM_ThousandLinesASecond)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

}  // namespace
