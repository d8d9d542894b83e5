/*
 * Maps the page's label-printing command names to handlers that run the BarTender settings,
 * label-format and print-route services on the blocking worker through off_the_runtime. Each
 * handler moves its arguments into a lambda and returns the awaitable from off_the_runtime, so the
 * job owns all its data. The three print routes build a CSV or XML job and pass it a launcher
 * taken from LabelLauncherState; each route uses this PC's saved program path, not the one the
 * page sends.
 */
#include "commands/labels.h"

#include <functional>

#include "commands/blocking_command.h"
#include "services/labels/bartender_settings.h"
#include "services/labels/format_mapping.h"
#include "services/labels/label_formats.h"
#include "services/labels/print_routes.h"
#include "state/label_launcher_state.h"

namespace bryl {

namespace {

using Json = nlohmann::ordered_json;
using TextMap = std::map<std::string, std::string>;

// The job is built apart from the co_await: GCC 12 destroys temporaries of a co_await
// expression twice when they own resources.
template <class T>
asio::awaitable<Result<T>> off_the_runtime(CommandEnv& env, std::function<Result<T>()> job) {
  // The std::function is moved into the blocking job, and the awaitable is kept in a local before
  // it is awaited.
  auto waiting = on_blocking_worker<T>(env, std::move(job));
  co_return co_await std::move(waiting);
}

asio::awaitable<Result<BartenderConfigInfo>> get_bartender_config(CommandEnv& env) {
  // The handlers are not coroutines themselves: they return off_the_runtime's awaitable, and their
  // own parameters end when they return. Moving each argument into the lambda is what keeps it
  // alive for the job.
  return off_the_runtime<BartenderConfigInfo>(env, [] { return bartender_config_info(); });
}

asio::awaitable<Result<Unit>> save_bartender_config_command(CommandEnv& env,
                                                            BartenderConfig config) {
  // The config is moved into the closure, so the write uses the closure's copy after this function
  // has returned.
  return off_the_runtime<Unit>(
      env, [config = std::move(config)] { return save_bartender_config(config); });
}

asio::awaitable<Result<std::vector<std::string>>> list_btw_files_command(CommandEnv& env,
                                                                         std::string folder) {
  // The folder comes from the page's "folderPath" argument.
  return off_the_runtime<std::vector<std::string>>(
      env, [folder = std::move(folder)] { return list_btw_files(folder); });
}

asio::awaitable<Result<Json>> read_format_bartender_config(CommandEnv& env, std::string filename) {
  return off_the_runtime<Json>(
      env, [filename = std::move(filename)] { return read_format_mapping(filename); });
}

asio::awaitable<Result<Unit>> save_format_bartender_config(CommandEnv& env, std::string filename,
                                                           TextMap payload) {
  // The filename and the field map are both moved into the job; the mapping is then written for
  // that format file.
  return off_the_runtime<Unit>(env, [filename = std::move(filename), payload = std::move(payload)] {
    return save_format_mapping(filename, payload);
  });
}

// Holds the launcher for as long as a print job runs.
Launcher label_launcher(CommandEnv& env) {
  // The launcher member is captured by value, so the returned Launcher can be used without env.
  return [launcher = env.app.state<LabelLauncherState>().launcher](
             const platform::LaunchRequest& request) { return launcher->launch(request); };
}

// The program started is always this PC's saved one: the page's bartenderPath is not used. The
// existence checks may wait on a network folder, so they run off the runtime's own threads.
asio::awaitable<Result<std::string>> run_bartender_csv_command(CommandEnv& env, std::string,
                                                               std::string format_path,
                                                               std::string csv_output_path,
                                                               TextMap values,
                                                               std::string quantity) {
  // The page's quantity is carried into the CSV job as its fourth member.
  CsvPrintJob job{std::move(format_path), std::move(csv_output_path), std::move(values),
                  std::move(quantity)};
  return off_the_runtime<std::string>(env, [job = std::move(job), launch = label_launcher(env)] {
    return run_bartender_csv(job, launch);
  });
}

asio::awaitable<Result<std::string>> run_bartender_xml_command(CommandEnv& env, std::string,
                                                               std::string format_path,
                                                               std::string xml_output_path,
                                                               TextMap values) {
  // Passing std::nullopt as the fourth member is the only difference from
  // run_bartender_xml_and_print, which puts a printer name there. Both routes then call
  // run_bartender_xml.
  XmlPrintJob job{std::move(format_path), std::move(xml_output_path), std::move(values),
                  std::nullopt};
  return off_the_runtime<std::string>(env, [job = std::move(job), launch = label_launcher(env)] {
    return run_bartender_xml(job, launch);
  });
}

// The printer name comes first here, matching the "printerName" Arg that heads this command's
// list; the unnamed string after it is bartenderPath, which is dropped.
asio::awaitable<Result<std::string>> run_bartender_xml_and_print_command(
    CommandEnv& env, std::string printer_name, std::string, std::string format_path,
    std::string xml_output_path, TextMap values) {
  XmlPrintJob job{std::move(format_path), std::move(xml_output_path), std::move(values),
                  std::move(printer_name)};
  return off_the_runtime<std::string>(env, [job = std::move(job), launch = label_launcher(env)] {
    return run_bartender_xml(job, launch);
  });
}

}  // namespace

// Every label command is registered with as_task, so each one awaits its blocking job instead of
// running at once.
std::vector<CommandEntry> labels_commands() {
  return {
      as_task("get_bartender_config", get_bartender_config),
      as_task("save_bartender_config", save_bartender_config_command,
              Arg<BartenderConfig>{"config"}),
      as_task("list_btw_files", list_btw_files_command, Arg<std::string>{"folderPath"}),
      as_task("read_format_bartender_config", read_format_bartender_config,
              Arg<std::string>{"filename"}),
      as_task("save_format_bartender_config", save_format_bartender_config,
              Arg<std::string>{"filename"}, Arg<TextMap>{"payload"}),
      as_task("run_bartender_csv", run_bartender_csv_command, Arg<std::string>{"bartenderPath"},
              Arg<std::string>{"formatPath"}, Arg<std::string>{"csvOutputPath"},
              Arg<TextMap>{"values"}, Arg<std::string>{"quantity"}),
      as_task("run_bartender_xml", run_bartender_xml_command, Arg<std::string>{"bartenderPath"},
              Arg<std::string>{"formatPath"}, Arg<std::string>{"xmlOutputPath"},
              Arg<TextMap>{"values"}),
      as_task("run_bartender_xml_and_print", run_bartender_xml_and_print_command,
              Arg<std::string>{"printerName"}, Arg<std::string>{"bartenderPath"},
              Arg<std::string>{"formatPath"}, Arg<std::string>{"xmlOutputPath"},
              Arg<TextMap>{"values"}),
  };
}

}  // namespace bryl
