/*
 * Implements the application handle over a shared AppCore: every copy shares the core, and only
 * the handle that build returns owns it and ends it. Events go to the page through the backend and
 * to back-end listeners through the bus; command calls go to the handler hook or get a not-found
 * failure. AppBuilder gathers states and hooks and moves them into a fresh core.
 */
#include "shell/app.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace bryl::shell {

std::string command_not_found_text(const std::string& name) {
  return "Command " + name + " not found";
}

void ShellBackend::exit_process(int code) {
  // std::_Exit skips stdio's own flushing, so buffered output is written first.
  std::fflush(nullptr);
  // No destructors: background threads may still hold the states.
  std::_Exit(code);
}

App App::owning(std::shared_ptr<AppCore> core) {
  App app(std::move(core));
  app.owner_ = true;
  return app;
}

App& App::operator=(const App& other) {
  if (this == &other) return *this;
  // An owning handle ends the application before taking the other's core; the copy never takes
  // ownership, so owner_ stays false afterwards.
  end_if_owner();
  core_ = other.core_;
  return *this;
}

App& App::operator=(App&& other) noexcept {
  if (this == &other) return *this;
  end_if_owner();
  core_ = std::move(other.core_);
  // Ownership moves with the handle, and the source is left non-owning, so its destructor ends
  // nothing.
  owner_ = std::exchange(other.owner_, false);
  return *this;
}

void App::end_if_owner() noexcept {
  // Clearing owner_ first makes a second call do nothing, such as the destructor after an
  // assignment.
  if (!std::exchange(owner_, false) || !core_) return;
  // The runtime is shut down before the states end, so no task still runs against them.
  core_->runtime->shut_down();
  {
    // A state's own threads may hold handles too; they end with it, here.
    const StateRegistry ending = std::exchange(core_->states, StateRegistry{});
  }
  // Drops only this handle's share; copies still held keep the core's memory alive.
  core_.reset();
}

void App::emit(const std::string& event, const nlohmann::ordered_json& payload) const {
  // The page gets the payload as compact JSON text, and back-end listeners get the same event
  // through the bus.
  core_->backend->emit_to_page(event, dump_compact(payload));
  core_->bus.deliver(event, payload);
}

ListenerId App::listen(std::string event, EventHandler handler) const {
  return core_->bus.listen(std::move(event), std::move(handler));
}

void App::unlisten(ListenerId id) const {
  core_->bus.unlisten(id);
}

void App::deliver_page_event(const std::string& event,
                             const nlohmann::ordered_json& payload) const {
  core_->bus.deliver(event, payload);
}

void App::exit(int code) const {
  core_->backend->exit_process(code);
  // Whatever the backend's override does, this keeps exit from returning.
  std::_Exit(code);
}

void App::handle_call(CommandCall call) {
  const auto& handler = core_->hooks.command_handler;
  if (handler && handler(*this, call)) return;
  // A call without a respond callback gets no answer at all.
  if (call.respond) call.respond(CommandAnswer::failure(command_not_found_text(call.name)));
}

AppBuilder& AppBuilder::plugin_opener(bool page_script) {
  hooks_.opener = true;
  hooks_.opener_page_script = page_script;
  return *this;
}

AppBuilder& AppBuilder::plugin_dialog() {
  hooks_.dialog = true;
  return *this;
}

AppBuilder& AppBuilder::setup(SetupHook hook) {
  hooks_.setup = std::move(hook);
  return *this;
}

AppBuilder& AppBuilder::on_window_event(WindowListener listener) {
  hooks_.window_listeners.push_back(std::move(listener));
  return *this;
}

AppBuilder& AppBuilder::invoke_handler(CommandHandler handler) {
  hooks_.command_handler = std::move(handler);
  return *this;
}

App AppBuilder::build(AppContext context, std::unique_ptr<ShellBackend> backend,
                      std::unique_ptr<Runtime> runtime) {
  auto core = std::make_shared<AppCore>();
  core->context = std::move(context);
  core->states = std::move(states_);
  core->hooks = std::move(hooks_);
  // Without a given runtime a default one is made, so runtime() always has a target.
  core->runtime = runtime ? std::move(runtime) : std::make_unique<Runtime>();
  core->backend = std::move(backend);
  return App::owning(std::move(core));
}

}  // namespace bryl::shell
