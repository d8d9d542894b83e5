// The update-server stand-in for the update tests: a process serving a folder over HTTPS on a
// free loopback port, with a certificate of the test CA that this test process trusts (see
// db_standin.h), and a release key pair made for the test.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "integration/db_standin.h"
#include "platform/cipher.h"
#include "platform/signature.h"
#include "support/test_support.h"

namespace bryl::test {

class UpdateStandIn {
 public:
  // `tls_dir` holds server.pem and server.key; empty for the trusted test CA's.
  explicit UpdateStandIn(std::filesystem::path root, std::filesystem::path tls_dir = {})
      : root_(std::move(root)), tls_dir_(std::move(tls_dir)) {}
  ~UpdateStandIn() { stop(); }
  UpdateStandIn(const UpdateStandIn&) = delete;
  UpdateStandIn& operator=(const UpdateStandIn&) = delete;

  // Empty on success, else why it did not start.
  std::string start() {
    const auto& trust = test_trust();
    if (!trust.failure.empty()) return trust.failure;
    if (tls_dir_.empty()) tls_dir_ = trust.tls_dir;
    int out[2];
    if (pipe(out) != 0) return "pipe failed";
    std::vector<std::string> argv = {
        "python3",   standin_impl::source_dir() + "/tests/standins/update/update_standin.py",
        "--root",    root_.string(),
        "--tls-dir", tls_dir_.string()};
    pid_ = fork();
    if (pid_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      dup2(out[1], STDOUT_FILENO);
      int null = open("/dev/null", O_WRONLY);
      dup2(null, STDERR_FILENO);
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
    const auto deadline = std::chrono::steady_clock::now() + kChildStartBound;
    while (text.find('\n') == std::string::npos) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      pollfd p{out[0], POLLIN, 0};
      if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
      char buffer[64];
      ssize_t n = read(out[0], buffer, sizeof buffer);
      if (n <= 0) break;
      text.append(buffer, static_cast<std::size_t>(n));
    }
    output_ = out[0];
    if (text.rfind("PORT ", 0) != 0) {
      stop();
      return "the update stand-in did not start";
    }
    port_ = std::stoi(text.substr(5));
    return {};
  }

  void stop() {
    stop_child(std::exchange(pid_, -1));
    if (output_ >= 0) close(std::exchange(output_, -1));
  }

  std::string base_url() const { return "https://127.0.0.1:" + std::to_string(port_); }
  // Writes a served file below the root ("BRYL/version.json").
  void serve(const std::string& path, const std::string& bytes) const {
    std::filesystem::create_directories((root_ / path).parent_path());
    write_file(root_ / path, bytes);
  }
  void remove(const std::string& path) const {
    std::error_code ec;
    std::filesystem::remove(root_ / path, ec);
  }

 private:
  std::filesystem::path root_;
  std::filesystem::path tls_dir_;
  pid_t pid_ = -1;
  int output_ = -1;
  int port_ = 0;
};

// A release key pair made for the test.
struct TestReleaseKey {
  std::filesystem::path private_file;
  std::filesystem::path public_file;
  std::string public_pem;
  std::string private_pem;

  explicit TestReleaseKey(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    private_file = folder / "release.key";
    public_file = folder / "release.pub";
    standin_impl::run_quiet(
        {"openssl", "genpkey", "-algorithm", "ed25519", "-out", private_file.string()});
    standin_impl::run_quiet(
        {"openssl", "pkey", "-in", private_file.string(), "-pubout", "-out", public_file.string()});
    private_pem = standin_impl::slurp(private_file);
    public_pem = standin_impl::slurp(public_file);
  }

  // The `signature` value of version.json for these bytes.
  std::string sign(const std::string& bytes) const {
    auto raw = platform::ed25519_sign(private_pem, bytes);
    return raw.ok() ? platform::base64_encode(raw.value()) : std::string();
  }
};

}  // namespace bryl::test
