// The PLC stand-in on the far end of a pseudo-terminal pair made by socat: the program opens
// one end as its serial port, the stand-in answers on the other. Both processes are stopped by
// their process ids.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/serial_port.h"
#include "support/child_process.h"

namespace bryl::test {

struct PlcStandInOptions {
  std::string protocol = "programming_port";
  int station = 0;
  bool sum_check = true;
  bool crlf = false;
  int baud = 9600;
  bool wire_time = false;
};

// Pseudo-terminals are not in the system's port list; this one lists the pair's program end.
class StandInPorts : public platform::SerialPortEnumerator {
 public:
  // Keeps the program end's path so that list() reports it as the single USB listing.
  explicit StandInPorts(std::string line) : line_(std::move(line)) {}
  Result<std::vector<platform::SerialPortListing>> list() const override {
    return std::vector<platform::SerialPortListing>{
        {line_, platform::SerialPortKind::Usb, std::string("Stand-in"), std::string("PLC line")}};
  }

 private:
  std::string line_;
};

// Header-only, so that the benchmarks can use it without the test support library.
class PlcStandInFolder {
 public:
  // mkdtemp replaces the trailing XXXXXX in place, so the pattern string becomes the new folder's
  // name; if it fails, path_ stays empty.
  PlcStandInFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "bryl-plc-XXXXXX").string();
    if (::mkdtemp(pattern.data())) path_ = pattern;
  }
  // The error-code overload keeps a failed removal from throwing out of the destructor. The pair's
  // links and the control file go with the folder.
  ~PlcStandInFolder() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  PlcStandInFolder(const PlcStandInFolder&) = delete;
  PlcStandInFolder& operator=(const PlcStandInFolder&) = delete;
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

class PlcStandIn {
 public:
  // ports_ is built from line(), which reads dir_. This works because dir_ is declared before
  // ports_ and so is constructed first. A failed start does not throw; callers read failure
  // afterwards.
  explicit PlcStandIn(const PlcStandInOptions& options = {}) : options_(options), ports_(line()) {
    plug_in();
  }

  // The adapter pulled out: the pair and the stand-in end, and the program's end disappears.
  void unplug() {
    stop(standin_);
    stop(socat_);
    standin_ = socat_ = -1;
  }
  // Plugged in again under the same name, with a fresh stand-in whose tables start empty.
  void replug() { plug_in(); }

  // The folder member is destroyed after this body runs, so the links and control file are removed
  // only after both processes have been stopped.
  ~PlcStandIn() {
    stop(standin_);
    stop(socat_);
  }
  PlcStandIn(const PlcStandIn&) = delete;
  PlcStandIn& operator=(const PlcStandIn&) = delete;

 private:
  void plug_in() {
    const PlcStandInOptions& options = options_;
    // Cleared so that a replug after a failed start can report success.
    failure.clear();
    std::error_code ec;
    std::filesystem::remove(dir_ / "control", ec);
    const std::string a = "pty,raw,echo=0,link=" + line();
    const std::string b = "pty,raw,echo=0,link=" + (dir_ / "B").string();
    socat_ = spawn({"socat", a, b});
    // socat creates the links after it starts, so both paths are polled rather than assumed.
    if (!wait_for([&] { return exists(line()) && exists((dir_ / "B").string()); })) {
      failure = "socat made no pseudo-terminal pair";
      return;
    }
    std::vector<std::string> argv = {"python3",
                                     source_dir() + "/tests/standins/plc/plc_standin.py",
                                     "--device",
                                     (dir_ / "B").string(),
                                     "--protocol",
                                     options.protocol,
                                     "--station",
                                     std::to_string(options.station),
                                     "--sum-check",
                                     options.sum_check ? "1" : "0",
                                     "--crlf",
                                     options.crlf ? "1" : "0",
                                     "--baud",
                                     std::to_string(options.baud),
                                     "--control-port-file",
                                     (dir_ / "control").string()};
    if (options.wire_time) argv.push_back("--wire-time");
    standin_ = spawn(argv);
    if (!wait_for([&] { return exists((dir_ / "control").string()); })) {
      failure = "the PLC stand-in did not start";
      return;
    }
    std::ifstream in(dir_ / "control");
    in >> control_port_;
    // The ping shows that the port accepts a connection and answers a line, beyond the file merely
    // existing.
    if (control("ping") != "ok") failure = "the PLC stand-in does not answer its control channel";
  }

 public:
  // The end the program opens.
  std::string line() const { return (dir_ / "A").string(); }
  const platform::SerialPortEnumerator& ports() const { return ports_; }

  // One control line; its one-line answer.
  std::string control(const std::string& command) const {
    // Opens a fresh loopback TCP connection for each command and closes it before returning.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return "error socket";
    timeval tv{kChildAnswerBound.count(), 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(control_port_));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string answer;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
      const std::string line = command + "\n";
      // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE. The answer is read byte by byte up
      // to a newline, which is dropped. A short send leaves the answer empty.
      if (::send(fd, line.data(), line.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(line.size())) {
        char c;
        while (::recv(fd, &c, 1, 0) == 1 && c != '\n') answer += c;
      }
    } else {
      // Error answers start with "error", so they never equal the "ok" that plug_in's ping
      // expects.
      answer = "error connect";
    }
    ::close(fd);
    return answer;
  }

  // plug_in sets this to the message of the first step that failed.
  std::string failure;  // empty when both processes run

 private:
  static bool exists(const std::string& path) { return std::filesystem::exists(path); }

  // Without BRYL_SOURCE_DIR, the source root is taken as three levels above this header:
  // tests/integration, then tests, then the folder that holds tests.
  static std::string source_dir() {
#ifdef BRYL_SOURCE_DIR
    return BRYL_SOURCE_DIR;
#else
    return std::filesystem::path(__FILE__).parent_path().parent_path().parent_path().string();
#endif
  }

  template <class F>
  static bool wait_for(F ready) {
    // Polls every 25 ms until kChildStartBound has passed, then checks once more, so a condition
    // that came true during the last sleep still counts.
    const auto give_up = std::chrono::steady_clock::now() + kChildStartBound;
    while (std::chrono::steady_clock::now() < give_up) {
      if (ready()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return ready();
  }

  static pid_t spawn(const std::vector<std::string>& argv) {
    // The child asks for SIGTERM if its parent dies and sends stdin and stdout to /dev/null,
    // leaving stderr attached. If execvp returns, the child exits with 127 and never runs the
    // test's own code.
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGTERM);
      const int null = ::open("/dev/null", O_RDWR);
      ::dup2(null, STDIN_FILENO);
      ::dup2(null, STDOUT_FILENO);
      std::vector<char*> args;
      for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      ::execvp(args[0], args.data());
      ::_exit(127);
    }
    return pid;
  }

  static void stop(pid_t pid) {
    stop_child(pid);
  }

  // Declared first, so the folder exists before ports_ is built and is removed only after the
  // destructor has stopped both processes.
  PlcStandInFolder dir_;
  PlcStandInOptions options_;
  StandInPorts ports_;
  pid_t socat_ = -1;
  pid_t standin_ = -1;
  int control_port_ = 0;
};

}  // namespace bryl::test
