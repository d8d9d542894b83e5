// Bounds on waiting for the helper processes the tests start (stand-ins, socat), and their stop
// by process id. The bounds only end a hang: a loaded machine may be several times slower than
// a quiet one at starting Python, at a TLS handshake or at ending a process.
#pragma once

#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <thread>

namespace bryl::test {

inline constexpr std::chrono::seconds kChildStartBound{60};
inline constexpr std::chrono::seconds kChildAnswerBound{60};
inline constexpr std::chrono::seconds kChildStopBound{60};

// SIGTERM, then SIGKILL once the stop bound has passed; the process is reaped either way.
inline void stop_child(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  // A frozen process must run to see its SIGTERM.
  kill(pid, SIGCONT);
  const auto give_up = std::chrono::steady_clock::now() + kChildStopBound;
  while (std::chrono::steady_clock::now() < give_up) {
    const pid_t ended = waitpid(pid, nullptr, WNOHANG);
    if (ended == pid || (ended < 0 && errno != EINTR)) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

}  // namespace bryl::test
