// The window plugin's operations on the shell's own windows.
#include "shell/webkitgtk/webkit_shell.h"

namespace bryl::shell::webkitgtk {

namespace {

using nlohmann::ordered_json;
using Operation = std::function<Result<ordered_json>(ShellWindow&, const ordered_json& args)>;

// Unmaximizes whenever the tracked `maximized` flag is set, even on a window that is not
// maximizable; it maximizes only when `maximizable` allows it.
void toggle_maximize(ShellWindow& w) {
  if (w.maximized) {
    gtk_window_unmaximize(w.window);
  } else if (w.maximizable) {
    gtk_window_maximize(w.window);
  }
}

// Starts a GTK move-drag from the pointer's current position, using the button and event time
// stored in `press_button` and `press_time`; these come from the press that led to this call, not
// from the current pointer state.
void start_dragging(ShellWindow& w) {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(w.window));
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
  gint x = 0, y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  gtk_window_begin_move_drag(w.window, static_cast<gint>(w.press_button), x, y, w.press_time);
}

// GTK gives the size in logical pixels, which is multiplied by the widget's scale factor to give
// device pixels: 800x600 at scale 2 is reported as 1600x1200. Both inner_size and outer_size use
// it, so they always match.
ordered_json size_of(ShellWindow& w) {
  int scale = gtk_widget_get_scale_factor(GTK_WIDGET(w.window));
  int width = 0, height = 0;
  gtk_window_get_size(w.window, &width, &height);
  return ordered_json{{"width", width * scale}, {"height", height * scale}};
}

// Uses the same scaling as size_of: a window at (100, 50) with scale 2 is reported at (200, 100).
ordered_json position_of(ShellWindow& w) {
  int scale = gtk_widget_get_scale_factor(GTK_WIDGET(w.window));
  int x = 0, y = 0;
  gtk_window_get_position(w.window, &x, &y);
  return ordered_json{{"x", x * scale}, {"y", y * scale}};
}

// Wraps a boolean reader as an operation that ignores its arguments and answers a JSON true or
// false.
Operation flag(bool (*read)(ShellWindow&)) {
  return [read](ShellWindow& w, const ordered_json&) -> Result<ordered_json> {
    return ordered_json(read(w));
  };
}

// Wraps a side effect as an operation that ignores its arguments and answers JSON null.
Operation action(void (*act)(ShellWindow&)) {
  return [act](ShellWindow& w, const ordered_json&) -> Result<ordered_json> {
    act(w);
    return ordered_json(nullptr);
  };
}

}  // namespace

void provide_window_operations(WebKitShell& shell) {
  std::vector<std::pair<std::string, Operation>> operations = {
      {"close",
       [&shell](ShellWindow& w, const ordered_json&) -> Result<ordered_json> {
         // Closing is handed to the shell's own close request instead of calling GTK here; the
         // answer is null as soon as the request has been made.
         shell.request_close(w);
         return ordered_json(nullptr);
       }},
      {"maximize", action([](ShellWindow& w) {
         if (w.maximizable) gtk_window_maximize(w.window);
       })},
      {"minimize", action([](ShellWindow& w) {
         if (w.minimizable) gtk_window_iconify(w.window);
       })},
      {"toggle_maximize", action(toggle_maximize)},
      {"internal_toggle_maximize", action([](ShellWindow& w) {
         // Unlike toggle_maximize, this does nothing on a window that is not resizable.
         if (gtk_window_get_resizable(w.window)) toggle_maximize(w);
       })},
      {"start_dragging", action(start_dragging)},
      {"set_resizable",
       [](ShellWindow& w, const ordered_json& args) -> Result<ordered_json> {
         // A missing or non-boolean "value" is rejected with the same message, so a value such as
         // "yes" is also reported as a missing key.
         if (!args.contains("value") || !args["value"].is_boolean())
           return AppError::message(
               "invalid args for command plugin:window|set_resizable: missing required key value");
         gtk_window_set_resizable(w.window, args["value"].get<bool>() ? TRUE : FALSE);
         return ordered_json(nullptr);
       }},
      {"is_maximized", flag([](ShellWindow& w) { return w.maximized; })},
      {"is_minimized", flag([](ShellWindow& w) { return w.minimized; })},
      {"is_fullscreen", flag([](ShellWindow& w) { return w.fullscreen; })},
      {"is_focused", flag([](ShellWindow& w) { return gtk_window_is_active(w.window) != 0; })},
      {"is_decorated",
       flag([](ShellWindow& w) { return gtk_window_get_decorated(w.window) != 0; })},
      {"is_resizable",
       flag([](ShellWindow& w) { return gtk_window_get_resizable(w.window) != 0; })},
      {"is_maximizable", flag([](ShellWindow& w) { return w.maximizable; })},
      {"is_minimizable", flag([](ShellWindow& w) { return w.minimizable; })},
      {"is_closable", flag([](ShellWindow& w) { return w.closable; })},
      {"is_visible",
       flag([](ShellWindow& w) { return gtk_widget_get_visible(GTK_WIDGET(w.window)) != 0; })},
      {"is_enabled",
       flag([](ShellWindow& w) { return gtk_widget_get_sensitive(GTK_WIDGET(w.window)) != 0; })},
      {"title",
       [](ShellWindow& w, const ordered_json&) -> Result<ordered_json> {
         const char* title = gtk_window_get_title(w.window);
         return ordered_json(title ? title : "");
       }},
      {"scale_factor",
       [](ShellWindow& w, const ordered_json&) -> Result<ordered_json> {
         return ordered_json(
             static_cast<double>(gtk_widget_get_scale_factor(GTK_WIDGET(w.window))));
       }},
      {"inner_size",
       [](ShellWindow& w, const ordered_json&) -> Result<ordered_json> { return size_of(w); }},
      {"outer_size",
       [](ShellWindow& w, const ordered_json&) -> Result<ordered_json> { return size_of(w); }},
      {"inner_position",
       [](ShellWindow& w, const ordered_json&) -> Result<ordered_json> { return position_of(w); }},
      {"outer_position",
       [](ShellWindow& w, const ordered_json&) -> Result<ordered_json> { return position_of(w); }},
  };

  // Each operation is moved into its own handler, and the name is copied into it, because the
  // vector is destroyed when this function returns.
  for (auto& [name, operation] : operations) {
    shell.router().provide("plugin:window|" + name,
                           [&shell, name = name, operation = std::move(operation)](
                               const ordered_json& args, const Caller& caller, Respond respond) {
                             // The target is the "label" argument when it is a string, otherwise
                             // the caller's window; a label given as a number such as 3 falls back
                             // to the caller.
                             std::string label = args.contains("label") && args["label"].is_string()
                                                     ? args["label"].get<std::string>()
                                                     : caller.window_label;
                             ShellWindow* w = shell.window(label);
                             // A window whose GTK window is null is treated as not found, which
                             // matches the filter get_all_windows applies.
                             if (w == nullptr || w->window == nullptr)
                               return respond(CommandAnswer::failure("window not found: " + label));
                             auto result = operation(*w, args);
                             // An operation's AppError becomes a command error; a success carries
                             // the operation's JSON value.
                             respond(result ? CommandAnswer::success(std::move(result).value())
                                            : app_error_to_command_error(result.error()));
                           });
  }
  shell.router().provide("plugin:window|get_all_windows",
                         [&shell](const ordered_json&, const Caller&, Respond respond) {
                           ordered_json labels = ordered_json::array();
                           for (const auto& w : shell.windows()) {
                             // Only windows that still have a GTK window are listed, in the order
                             // `shell.windows()` gives them.
                             if (w->window != nullptr) labels.push_back(w->label);
                           }
                           respond(CommandAnswer::success(std::move(labels)));
                         });
}

}  // namespace bryl::shell::webkitgtk
