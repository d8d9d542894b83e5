// Window events as the shell hands them to the program's window listeners.
#pragma once

#include <string>

namespace bryl::shell {

struct WindowHandle {
  std::string label;
};

class WindowEvent {
 public:
  enum class Kind { CloseRequested, Focused, Resized, Moved, Destroyed, Other };

  explicit WindowEvent(Kind kind) : kind_(kind) {}
  Kind kind() const { return kind_; }
  void prevent_close() { close_prevented_ = true; }
  bool close_prevented() const { return close_prevented_; }

 private:
  Kind kind_;
  bool close_prevented_ = false;
};

}  // namespace bryl::shell
