// The application handle the rest of the program sees: managed states, events, the runtime and
// the end of the process. Each platform backend implements ShellBackend beneath it.
#pragma once

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "lib/result.h"
#include "runtime/runtime.h"
#include "shell/command_call.h"
#include "shell/context.h"
#include "shell/event_bus.h"
#include "shell/state_registry.h"
#include "shell/window_event.h"

namespace bryl::shell {

class App;

using SetupHook = std::function<void(App&)>;
using WindowListener = std::function<void(const WindowHandle&, WindowEvent&)>;
// Returns true when it took the call (and will answer it); false leaves the call untouched.
using CommandHandler = std::function<bool(App&, CommandCall&)>;

struct ShellHooks {
  bool opener = false;
  bool opener_page_script = false;
  bool dialog = false;
  SetupHook setup;
  std::vector<WindowListener> window_listeners;
  CommandHandler command_handler;
};

class ShellBackend {
 public:
  virtual ~ShellBackend() = default;
  // Runs the event loop on the calling (main) thread and calls the setup hook once it has
  // started. Returns only on failure.
  virtual Status run(App& app) = 0;
  // May be called from any thread; the backend delivers on its main thread.
  virtual void emit_to_page(const std::string& event, const std::string& payload_json) = 0;
  virtual void post_to_main(std::function<void()> job) = 0;
  [[noreturn]] virtual void exit_process(int code);
};

struct AppCore {
  AppContext context;
  StateRegistry states;
  ShellHooks hooks;
  EventBus bus;
  std::unique_ptr<Runtime> runtime;
  std::unique_ptr<ShellBackend> backend;
};

// The handle that AppBuilder::build returns owns the application; every copy of a handle is a
// plain one. When the owning handle goes, the application ends on that thread, even while copies
// are still held: the runtime stops and its threads are joined, the tasks and jobs it never ran
// go with what they held, and the states end with their threads. A program that must not wait
// for that leaves through exit().
class App {
 public:
  explicit App(std::shared_ptr<AppCore> core) : core_(std::move(core)) {}
  App(const App& other) : core_(other.core_) {}
  App(App&& other) noexcept : core_(std::move(other.core_)), owner_(other.owner_) {
    other.owner_ = false;
  }
  App& operator=(const App& other);
  App& operator=(App&& other) noexcept;
  ~App() { end_if_owner(); }

  template <class T>
  T& state() const {
    return core_->states.get<T>();
  }

  // To the page and to back-end listeners; safe from any thread.
  void emit(const std::string& event, const nlohmann::ordered_json& payload) const;
  ListenerId listen(std::string event, EventHandler handler) const;
  void unlisten(ListenerId id) const;
  // An event the page emitted: reaches back-end listeners only.
  void deliver_page_event(const std::string& event, const nlohmann::ordered_json& payload) const;

  [[noreturn]] void exit(int code) const;

  Runtime& runtime() const { return *core_->runtime; }
  const AppContext& context() const { return core_->context; }
  const ShellHooks& hooks() const { return core_->hooks; }
  ShellBackend& backend() const { return *core_->backend; }

  // Hands one call to the command handler, or answers "Command {} not found".
  void handle_call(CommandCall call);

 private:
  friend class AppBuilder;
  static App owning(std::shared_ptr<AppCore> core);
  void end_if_owner() noexcept;

  std::shared_ptr<AppCore> core_;
  bool owner_ = false;
};

class AppBuilder {
 public:
  AppBuilder& plugin_opener(bool page_script);
  AppBuilder& plugin_dialog();
  template <class T>
  AppBuilder& manage(std::shared_ptr<T> value) {
    states_.manage<T>(std::move(value));
    return *this;
  }
  AppBuilder& setup(SetupHook hook);
  AppBuilder& on_window_event(WindowListener listener);
  AppBuilder& invoke_handler(CommandHandler handler);

  App build(AppContext context, std::unique_ptr<ShellBackend> backend,
            std::unique_ptr<Runtime> runtime = nullptr);

 private:
  StateRegistry states_;
  ShellHooks hooks_;
};

}  // namespace bryl::shell
