// The SQL Server stand-in for the database tests and benchmarks: a process on a free loopback
// port, stopped by its process id, and a private trust store in which its test CA is trusted.
//
// The program always trusts the system's certificates. So that it can trust the stand-in's
// test CA too without any change to the program, the process moves into a private mount
// namespace before main() and mounts the system bundle plus the test CA over the system bundle;
// name look-ups there see only the hosts file. Nothing outside this process is changed.
#pragma once

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/sql_client.h"
#include "support/child_process.h"

namespace bryl::test {

inline constexpr const char* kStandInUser = "station";
// Quote, bracket, semicolon and brace: the login must reach the server unchanged.
inline constexpr const char* kStandInPassword = "Pa55'w]rd;{x";

struct TestTrust {
  std::filesystem::path folder;
  std::filesystem::path tls_dir;        // certificates signed by the trusted test CA
  std::filesystem::path other_tls_dir;  // certificates of a CA nobody trusts, made on first use
  std::string failure;                  // empty when the trust store is in place
};

namespace standin_impl {

inline std::string source_dir() {
#ifdef BRYL_SOURCE_DIR
  return BRYL_SOURCE_DIR;
#else
  // This header lives two folders below the repository root.
  return std::filesystem::path(__FILE__).parent_path().parent_path().parent_path().string();
#endif
}

inline bool run_quiet(const std::vector<std::string>& argv) {
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// How a child whose output has ended went; it is reaped when it has.
inline std::string exit_text(pid_t& pid) {
  int status = 0;
  for (int i = 0; i < 100; ++i) {
    if (waitpid(pid, &status, WNOHANG) == pid) {
      pid = -1;
      if (WIFEXITED(status)) return "exit code " + std::to_string(WEXITSTATUS(status));
      if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
      return "ended";
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return "still running";
}

inline std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline bool listing_only() {
  std::string cmdline = slurp("/proc/self/cmdline");
  return cmdline.find("--gtest_list_tests") != std::string::npos;
}

inline bool bind_over(const std::filesystem::path& source, const char* target) {
  return mount(source.c_str(), target, nullptr, MS_BIND, nullptr) == 0;
}

inline TestTrust make_trust() {
  TestTrust t;
  if (listing_only()) {
    t.failure = "listing only";
    return t;
  }
  std::string pattern = (std::filesystem::temp_directory_path() / "bryl-db-tests-XXXXXX").string();
  if (!mkdtemp(pattern.data())) {
    t.failure = "mkdtemp failed";
    return t;
  }
  t.folder = pattern;
  t.tls_dir = t.folder / "tls";
  t.other_tls_dir = t.folder / "tls-other";
  const std::string script = standin_impl::source_dir() + "/tests/standins/make-test-ca.sh";
  if (!run_quiet({script, t.tls_dir.string()})) {
    t.failure = "make-test-ca.sh failed";
    return t;
  }
  const char* system_bundle = "/etc/ssl/certs/ca-certificates.crt";
  {
    std::ofstream bundle(t.folder / "bundle.crt", std::ios::binary);
    bundle << slurp(system_bundle) << "\n" << slurp(t.tls_dir / "ca.pem");
    std::ofstream ns(t.folder / "nsswitch.conf", std::ios::binary);
    ns << "hosts: files\n";
  }
  if (unshare(CLONE_NEWNS) != 0 ||
      mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    t.failure = "cannot make a private mount namespace (the tests need root)";
    return t;
  }
  if (!bind_over(t.folder / "bundle.crt", system_bundle) ||
      !bind_over(t.folder / "nsswitch.conf", "/etc/nsswitch.conf")) {
    t.failure = "cannot mount the test trust store";
    return t;
  }
  if (auto prepared = platform::prepare_sql_client(); !prepared.ok()) {
    t.failure = prepared.error().display();
  }
  return t;
}

}  // namespace standin_impl

inline const TestTrust& test_trust() {
  // Never destroyed, so that the clean-up at exit can still read it.
  static const TestTrust* trust = [] {
    auto* made = new TestTrust(standin_impl::make_trust());
    if (!made->folder.empty()) {
      std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(test_trust().folder, ignored);
      });
    }
    return made;
  }();
  return *trust;
}

// Runs before main(), while the process has one thread: a mount namespace cannot be entered later.
inline const bool kTestTrustMade = (test_trust(), true);

struct StandInOptions {
  std::vector<std::string> flags;
  bool trusted_certificate = true;
  int port = 0;
};

class StandIn {
 public:
  explicit StandIn(std::filesystem::path folder, StandInOptions options = {})
      : folder_(std::move(folder)), options_(std::move(options)) {}
  ~StandIn() { stop(); }
  StandIn(const StandIn&) = delete;
  StandIn& operator=(const StandIn&) = delete;

  // Empty on success, else why it did not start.
  std::string start() {
    const auto& trust = test_trust();
    if (!trust.failure.empty()) return trust.failure;
    int out[2];
    if (pipe(out) != 0) return "pipe failed";
    if (!options_.trusted_certificate && !std::filesystem::exists(trust.other_tls_dir)) {
      const std::string script = standin_impl::source_dir() + "/tests/standins/make-test-ca.sh";
      if (!standin_impl::run_quiet({script, trust.other_tls_dir.string()})) {
        return "make-test-ca.sh failed";
      }
    }
    std::vector<std::string> argv = {
        "python3",
        standin_impl::source_dir() + "/tests/standins/sqlserver/sqlserver_standin.py",
        "--db",
        (folder_ / "bryl.sqlite").string(),
        "--user",
        kStandInUser,
        "--password",
        kStandInPassword,
        "--port",
        std::to_string(options_.port),
        "--tls-dir",
        (options_.trusted_certificate ? trust.tls_dir : trust.other_tls_dir).string()};
    for (const auto& f : options_.flags) argv.push_back(f);
    const std::string err_path = (folder_ / "standin.stderr").string();
    pid_ = fork();
    if (pid_ == 0) {
      // A test that dies must not leave its stand-in running.
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      dup2(out[1], STDOUT_FILENO);
      int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
      if (err >= 0) dup2(err, STDERR_FILENO);
      close(out[0]);
      close(out[1]);
      std::vector<char*> args;
      for (auto& a : argv) args.push_back(a.data());
      args.push_back(nullptr);
      execvp(args[0], args.data());
      _exit(127);
    }
    close(out[1]);
    std::string text;
    std::string why = "no port lines within " + std::to_string(kChildStartBound.count()) + " s";
    auto deadline = std::chrono::steady_clock::now() + kChildStartBound;
    while (port_ == 0 || control_port_ == 0) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      pollfd p{out[0], POLLIN, 0};
      if (left.count() <= 0) break;
      const int ready = poll(&p, 1, static_cast<int>(left.count()));
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) break;
      char buffer[256];
      ssize_t n = read(out[0], buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        why = "its output ended (" + standin_impl::exit_text(pid_) + ")";
        break;
      }
      text.append(buffer, static_cast<std::size_t>(n));
      // Only whole lines count: a number may arrive in two pieces.
      std::istringstream lines(text.substr(0, text.rfind('\n') + 1));
      std::string key;
      int value = 0;
      while (lines >> key >> value) {
        if (key == "PORT") port_ = value;
        if (key == "CONTROL") control_port_ = value;
      }
    }
    // Kept open until the stand-in ends: a write into a closed pipe would end it.
    output_ = out[0];
    if (port_ == 0 || control_port_ == 0) {
      stop();
      return "the stand-in did not start, " + why + ": " + text + standin_impl::slurp(err_path);
    }
    return {};
  }

  void stop() {
    stop_process();
    if (output_ >= 0) close(std::exchange(output_, -1));
  }

  // The server stops answering anything, its connections left open, until `resume`.
  void freeze() {
    if (pid_ > 0) kill(pid_, SIGSTOP);
  }
  void resume() {
    if (pid_ > 0) kill(pid_, SIGCONT);
  }

 private:
  void stop_process() { stop_child(std::exchange(pid_, -1)); }

 public:
  // One control line; the answer line ("OK ..." or "ERR ...").
  std::string control(const std::string& line) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    timeval bound{kChildAnswerBound.count(), 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(control_port_));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string answer;
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
      std::string request = line + "\n";
      if (write(fd, request.data(), request.size()) == static_cast<ssize_t>(request.size())) {
        char c;
        while (read(fd, &c, 1) == 1 && c != '\n') answer.push_back(c);
      }
    }
    close(fd);
    return answer;
  }

  std::uint16_t port() const { return static_cast<std::uint16_t>(port_); }

 private:
  std::filesystem::path folder_;
  StandInOptions options_;
  pid_t pid_ = -1;
  int output_ = -1;
  int port_ = 0;
  int control_port_ = 0;
};

// A loopback port on which nothing listens.
inline std::uint16_t closed_port() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  close(fd);
  return ntohs(addr.sin_port);
}

}  // namespace bryl::test
