// A command that writes record files: decoded when the page calls it and then run on the one
// record-file writer of the process, in call order, so that saves the page starts without waiting
// (one per scan) reach the files in the order they were made.
#pragma once

#include <exception>
#include <functional>
#include <string_view>

#include "commands/command_table.h"

namespace bryl {

// Runs jobs one at a time, first posted first.
void post_record_file_job(std::function<void()> job);

template <class Fn, class... Specs>
CommandEntry record_file_task(std::string_view name, Fn fn, Specs... specs) {
  CommandEntry entry{name, CommandMode::Task, command_detail::arg_infos(specs...), {}};
  entry.run = [name, fn, specs...](shell::App& app, shell::CommandCall& call) {
    auto args = command_detail::read_args(call.body, name, specs...);
    if (auto* err = std::get_if<ReadFailure>(&args)) {
      call.respond(CommandAnswer::failure(err->message));
      return;
    }
    post_record_file_job(
        [app, call = std::move(call), fn, args = std::move(std::get<0>(args))]() mutable {
          CommandEnv env{app};
          try {
            auto result =
                std::apply([&](auto&&... a) { return fn(env, std::move(a)...); }, std::move(args));
            call.respond(command_detail::answer_of(std::move(result)));
          } catch (const std::exception& e) {
            call.respond(app_error_to_command_error(AppError::io(e.what())));
          }
        });
  };
  return entry;
}

}  // namespace bryl
