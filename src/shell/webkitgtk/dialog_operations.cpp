// The dialog plugin: native file and folder pickers and message boxes, answered when the
// user closes them.
#include "shell/dialog_options.h"
#include "shell/webkitgtk/webkit_shell.h"

namespace bryl::shell::webkitgtk {

namespace {

using nlohmann::ordered_json;

// Returns null when the caller's window is unknown, and the dialog then opens without a parent.
GtkWindow* parent_of(WebKitShell& shell, const Caller& caller) {
  ShellWindow* w = shell.window(caller.window_label);
  return w ? w->window : nullptr;
}

// Heap state that carries the responder from show_picker to the response handler, which deletes
// it. multiple decides whether the answer is a list.
struct PickerRun {
  Respond respond;
  bool multiple = false;
};

// A file with no local path gives an empty string, which the caller drops.
std::string file_path(GFile* file) {
  char* path = g_file_get_path(file);
  std::string out = path ? path : "";
  g_free(path);
  return out;
}

// Any response other than accept, including cancel or closing, answers null. An accepted pick
// answers with a list of paths when multiple is set, possibly empty. Otherwise it answers with the
// first path, or null if no file had a local path.
void on_picker_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  auto* run = static_cast<PickerRun*>(data);
  ordered_json answer = nullptr;
  if (response == GTK_RESPONSE_ACCEPT) {
    GSList* files = gtk_file_chooser_get_files(GTK_FILE_CHOOSER(dialog));
    ordered_json paths = ordered_json::array();
    for (GSList* f = files; f != nullptr; f = f->next) {
      std::string path = file_path(G_FILE(f->data));
      if (!path.empty()) paths.push_back(path);
    }
    g_slist_free_full(files, g_object_unref);
    if (run->multiple) {
      answer = std::move(paths);
    } else if (!paths.empty()) {
      answer = paths[0];
    }
  }
  // The reply goes out before run is deleted, because respond lives inside run. The unref then
  // releases the native dialog created in show_picker.
  run->respond(CommandAnswer::success(std::move(answer)));
  delete run;
  g_object_unref(dialog);
}

// Each FileFilter becomes one named GTK filter holding one pattern per extension.
void add_filters(GtkFileChooser* chooser, const std::vector<FileFilter>& filters) {
  for (const auto& f : filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, f.name.c_str());
    for (const auto& ext : f.extensions)
      gtk_file_filter_add_pattern(filter, extension_pattern(ext).c_str());
    gtk_file_chooser_add_filter(chooser, filter);
  }
}

// A directory becomes the starting folder for any picker. For a save to a non-directory, the path
// splits into folder and suggested name: "/tmp/out/report.txt" opens "/tmp/out", if it exists,
// with the name "report.txt". For an open, the path preselects that file.
void set_default_path(GtkFileChooser* chooser, const std::string& path, bool save) {
  if (g_file_test(path.c_str(), G_FILE_TEST_IS_DIR)) {
    gtk_file_chooser_set_current_folder(chooser, path.c_str());
  } else if (save) {
    char* dir = g_path_get_dirname(path.c_str());
    char* base = g_path_get_basename(path.c_str());
    if (g_file_test(dir, G_FILE_TEST_IS_DIR)) gtk_file_chooser_set_current_folder(chooser, dir);
    gtk_file_chooser_set_current_name(chooser, base);
    g_free(dir);
    g_free(base);
  } else {
    gtk_file_chooser_set_filename(chooser, path.c_str());
  }
}

void show_picker(WebKitShell& shell, const ordered_json& args, const Caller& caller,
                 Respond respond, bool save) {
  auto options = parse_picker_options(args, save ? "save" : "open");
  // An option error answers at once and creates no dialog, so respond is not called a second time.
  if (!options) return respond(app_error_to_command_error(options.error()));
  // Save takes precedence over directory, so a save with directory set still uses the save action.
  GtkFileChooserAction action = save                 ? GTK_FILE_CHOOSER_ACTION_SAVE
                                : options->directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                     : GTK_FILE_CHOOSER_ACTION_OPEN;
  const char* title = options->title ? options->title->c_str() : nullptr;
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
      title, parent_of(shell, caller), action, save ? "_Save" : "_Open", "_Cancel");
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  // Multiple selection applies only to open, matching the flag stored in PickerRun.
  gtk_file_chooser_set_select_multiple(chooser, !save && options->multiple ? TRUE : FALSE);
  gtk_file_chooser_set_local_only(chooser, TRUE);
  if (save) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  // Folder pickers get no filters.
  if (!options->directory) add_filters(chooser, options->filters);
  if (options->default_path) set_default_path(chooser, *options->default_path, save);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  // Ownership of run passes to on_picker_response, which frees it together with the dialog once
  // the user answers.
  auto* run = new PickerRun{std::move(respond), !save && options->multiple};
  g_signal_connect(dialog, "response", G_CALLBACK(on_picker_response), run);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

enum class Buttons { Ok, YesNo, OkCancel };

struct MessageRun {
  Respond respond;
  Buttons buttons;
};

// A message box answers null. ask and confirm answer true only for Yes or OK; any other response,
// such as closing the window, gives false.
void on_message_response(GtkDialog* dialog, gint response, gpointer data) {
  auto* run = static_cast<MessageRun*>(data);
  bool yes = response == GTK_RESPONSE_YES || response == GTK_RESPONSE_OK;
  run->respond(run->buttons == Buttons::Ok ? CommandAnswer::success(nullptr)
                                           : CommandAnswer::success(yes));
  delete run;
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

void show_message(WebKitShell& shell, const ordered_json& args, const Caller& caller,
                  Respond respond, const std::string& operation, Buttons buttons) {
  auto options = parse_message_options(args, operation);
  if (!options) return respond(app_error_to_command_error(options.error()));
  // Error and warning kinds keep their type. Otherwise a plain message is informational, and a
  // yes/no or OK/Cancel box is a question.
  GtkMessageType type = options->kind == MessageOptions::Kind::Error     ? GTK_MESSAGE_ERROR
                        : options->kind == MessageOptions::Kind::Warning ? GTK_MESSAGE_WARNING
                        : buttons == Buttons::Ok                         ? GTK_MESSAGE_INFO
                                                                         : GTK_MESSAGE_QUESTION;
  // The message goes through "%s" so that its text is never read as a format string.
  GtkWidget* dialog = gtk_message_dialog_new(parent_of(shell, caller), GTK_DIALOG_MODAL, type,
                                             GTK_BUTTONS_NONE, "%s", options->message.c_str());
  if (options->title) gtk_window_set_title(GTK_WINDOW(dialog), options->title->c_str());
  // Custom labels replace the defaults; cancel_label also names the No button of ask.
  auto label = [](const std::optional<std::string>& custom, const char* fallback) {
    return custom ? custom->c_str() : fallback;
  };
  switch (buttons) {
    case Buttons::Ok:
      gtk_dialog_add_button(GTK_DIALOG(dialog), label(options->ok_label, "_OK"), GTK_RESPONSE_OK);
      break;
    // In both two-button layouts the negative button is added before the positive one.
    case Buttons::YesNo:
      gtk_dialog_add_button(GTK_DIALOG(dialog), label(options->cancel_label, "_No"),
                            GTK_RESPONSE_NO);
      gtk_dialog_add_button(GTK_DIALOG(dialog), label(options->ok_label, "_Yes"), GTK_RESPONSE_YES);
      break;
    case Buttons::OkCancel:
      gtk_dialog_add_button(GTK_DIALOG(dialog), label(options->cancel_label, "_Cancel"),
                            GTK_RESPONSE_CANCEL);
      gtk_dialog_add_button(GTK_DIALOG(dialog), label(options->ok_label, "_OK"), GTK_RESPONSE_OK);
      break;
  }
  // run is freed in on_message_response, which also destroys the dialog.
  auto* run = new MessageRun{std::move(respond), buttons};
  g_signal_connect(dialog, "response", G_CALLBACK(on_message_response), run);
  gtk_widget_show(dialog);
}

}  // namespace

// Registers open, save, message, ask and confirm. Each handler keeps a reference to shell, so
// shell must outlive the router's use of these handlers.
void provide_dialog_operations(WebKitShell& shell) {
  IpcRouter& router = shell.router();
  router.provide("plugin:dialog|open",
                 [&shell](const ordered_json& args, const Caller& caller, Respond respond) {
                   show_picker(shell, args, caller, std::move(respond), false);
                 });
  router.provide("plugin:dialog|save",
                 [&shell](const ordered_json& args, const Caller& caller, Respond respond) {
                   show_picker(shell, args, caller, std::move(respond), true);
                 });
  router.provide("plugin:dialog|message",
                 [&shell](const ordered_json& args, const Caller& caller, Respond respond) {
                   show_message(shell, args, caller, std::move(respond), "message", Buttons::Ok);
                 });
  router.provide("plugin:dialog|ask",
                 [&shell](const ordered_json& args, const Caller& caller, Respond respond) {
                   show_message(shell, args, caller, std::move(respond), "ask", Buttons::YesNo);
                 });
  router.provide("plugin:dialog|confirm", [&shell](const ordered_json& args, const Caller& caller,
                                                   Respond respond) {
    show_message(shell, args, caller, std::move(respond), "confirm", Buttons::OkCancel);
  });
}

}  // namespace bryl::shell::webkitgtk
