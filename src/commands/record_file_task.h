// A command that writes record files: decoded when the page calls it and then run on the
// runtime's blocking queue, in call order, so that saves the page starts without waiting (one per
// scan) reach the files in the order they were made.
#pragma once

#include <asio/post.hpp>
#include <string_view>

#include "commands/blocking_command.h"
#include "commands/command_table.h"

namespace bryl {

template <class Fn, class... Specs>
CommandEntry record_file_task(std::string_view name, Fn fn, Specs... specs) {
  CommandEntry entry{name, CommandMode::Task, command_detail::arg_infos(specs...), {}};
  entry.run = [name, fn, specs...](shell::App& app, shell::CommandCall& call) {
    auto args = command_detail::read_args(call.body, name, specs...);
    if (auto* err = std::get_if<ReadFailure>(&args)) {
      call.respond(CommandAnswer::failure(err->message));
      return;
    }
    // Every record-file command of the application queues here: one job at a time keeps the
    // order, as the file locks need.
    asio::post(app.runtime().blocking_queue(), [app, call = std::move(call), fn,
                                                args = std::move(std::get<0>(args))]() mutable {
      CommandEnv env{app};
      auto job = [&] {
        return std::apply([&](auto&&... a) { return fn(env, std::move(a)...); }, std::move(args));
      };
      call.respond(command_detail::answer_of(answer_throw_as_message(job)));
    });
  };
  return entry;
}

}  // namespace bryl
