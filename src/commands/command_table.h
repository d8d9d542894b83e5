// The command table: each entry declares its page arguments (key, type, required or optional)
// and its mode, and decodes the call with the shell's exact argument error texts before the
// typed command function runs.
#pragma once

#include <asio/awaitable.hpp>
#include <functional>
#include <string_view>
#include <vector>

#include "lib/command_args.h"
#include "shell/app.h"

namespace bryl {

// What a command receives beside its page arguments: the application handle, through which it
// reaches the managed states.
struct CommandEnv {
  shell::App app;
};

struct CommandEntry {
  std::string_view name;
  CommandMode mode;
  std::vector<ArgInfo> args;
  std::function<void(shell::App&, shell::CommandCall&)> run;
};

// A command that runs to its end on the calling (main) thread.
template <class Fn, class... Specs>
CommandEntry at_once(std::string_view name, Fn fn, Specs... specs) {
  CommandEntry entry{name, CommandMode::AtOnce, command_detail::arg_infos(specs...), {}};
  entry.run = [name, fn, specs...](shell::App& app, shell::CommandCall& call) {
    auto args = command_detail::read_args(call.body, name, specs...);
    if (auto* err = std::get_if<ReadFailure>(&args)) {
      call.respond(CommandAnswer::failure(err->message));
      return;
    }
    CommandEnv env{app};
    auto result = std::apply([&](auto&&... a) { return fn(env, std::move(a)...); },
                             std::move(std::get<0>(args)));
    call.respond(command_detail::answer_of(std::move(result)));
  };
  return entry;
}

// A command that runs as a new task of the runtime, one per call, neither kept nor cancelled.
template <class Fn, class... Specs>
CommandEntry as_task(std::string_view name, Fn fn, Specs... specs) {
  CommandEntry entry{name, CommandMode::Task, command_detail::arg_infos(specs...), {}};
  entry.run = [name, fn, specs...](shell::App& app, shell::CommandCall& call) {
    app.runtime().spawn(
        [app, call = std::move(call), name, fn, specs...]() mutable -> asio::awaitable<void> {
          auto args = command_detail::read_args(call.body, name, specs...);
          if (auto* err = std::get_if<ReadFailure>(&args)) {
            call.respond(CommandAnswer::failure(err->message));
            co_return;
          }
          CommandEnv env{app};
          auto result = co_await std::apply([&](auto&&... a) { return fn(env, std::move(a)...); },
                                            std::move(std::get<0>(args)));
          call.respond(command_detail::answer_of(std::move(result)));
        });
  };
  return entry;
}

}  // namespace bryl
