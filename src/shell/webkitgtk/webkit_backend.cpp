/*
 * Provides the WebKitGTK window backend and the shell's main-thread machinery. WebKitBackend::run
 * starts the WebKitShell, runs the setup hook and enters gtk_main, and jobs from other threads
 * reach that loop through post_job. WebKitShell::start prepares the environment, the web context,
 * the command router with its operations, the schemes and the start windows, in that order. After
 * that the shell routes events to page and window listeners and handles close requests and
 * destroyed windows, ending the app when no window remains. Backend options come from the
 * process's own command line.
 */
#include <glib/gstdio.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "platform/os_error_text.h"
#include "shell/app_operations.h"
#include "shell/webkitgtk/webkit_shell.h"

namespace bryl::shell {

namespace {

using webkitgtk::WebKitShell;

class WebKitBackend final : public ShellBackend {
 public:
  explicit WebKitBackend(WindowBackendOptions options) : shell_(options) {}

  Status run(App& app) override {
    BRYL_TRY_STATUS(shell_.start(app));
    if (app.hooks().setup) {
      auto hook = app.hooks().setup;
      hook(app);
    }
    // gtk_main blocks until the loop quits, and returning from it is reported as an error status.
    gtk_main();
    return AppError::message("the window's event loop ended");
  }

  void emit_to_page(const std::string& event, const std::string& payload_json) override {
    // Delivery touches the views, so it is queued to the main loop. The job holds this, so the
    // backend must outlive it.
    webkitgtk::post_job(
        [this, event, payload_json] { shell_.deliver(event, payload_json, std::nullopt); });
  }

  void post_to_main(std::function<void()> job) override { webkitgtk::post_job(std::move(job)); }

 private:
  WebKitShell shell_;
};

}  // namespace

WindowBackendOptions window_options_from_args(const std::vector<std::string>& args) {
  WindowBackendOptions options;
  for (const auto& arg : args) {
    if (arg == "--automation") options.automation = true;
  }
  return options;
}

WindowBackendOptions window_options_from_command_line() {
  // The file holds the arguments separated by NULs, so "app\0--automation\0" splits into "app" and
  // "--automation". The trailing NUL adds no empty entry, and argv[0] is dropped. An unreadable
  // file gives no arguments and default options.
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), {});
  std::vector<std::string> args;
  std::size_t start = 0;
  while (start < all.size()) {
    std::size_t end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    args.push_back(all.substr(start, end - start));
    start = end + 1;
  }
  if (!args.empty()) args.erase(args.begin());
  return window_options_from_args(args);
}

std::unique_ptr<ShellBackend> make_window_backend(WindowBackendOptions options) {
  return std::make_unique<WebKitBackend>(options);
}

std::unique_ptr<ShellBackend> make_window_backend() {
  return make_window_backend(window_options_from_command_line());
}

}  // namespace bryl::shell

namespace bryl::shell::webkitgtk {

namespace {

gboolean run_job(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  // G_SOURCE_REMOVE runs each job only once; delete_job, the source's destroy notify, then frees
  // it.
  return G_SOURCE_REMOVE;
}

void delete_job(gpointer data) {
  delete static_cast<std::function<void()>*>(data);
}

WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer data) {
  return static_cast<WebKitShell*>(data)->hand_view_to_automation();
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  auto* shell = static_cast<WebKitShell*>(data);
  WebKitApplicationInfo* info = webkit_application_info_new();
  const auto& ctx = shell->app().context();
  webkit_application_info_set_name(info, ctx.product_name.c_str());
  webkit_application_info_set_version(info, static_cast<guint64>(ctx.package.version.major),
                                      static_cast<guint64>(ctx.package.version.minor),
                                      static_cast<guint64>(ctx.package.version.patch));
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), shell);
}

// The driver's inspector connection must stay on this machine.
bool automation_server_is_loopback() {
  const char* server = g_getenv("WEBKIT_INSPECTOR_SERVER");
  if (server == nullptr) return true;
  std::string value(server);
  return value.rfind("127.0.0.1:", 0) == 0 || value.rfind("[::1]:", 0) == 0 ||
         value.rfind("::1:", 0) == 0 || value.rfind("localhost:", 0) == 0;
}

}  // namespace

void post_job(std::function<void()> job) {
  g_idle_add_full(G_PRIORITY_DEFAULT, run_job, new std::function<void()>(std::move(job)),
                  delete_job);
}

bool on_main_thread() {
  // True when the calling thread owns the default main context, as the thread running gtk_main
  // does.
  return g_main_context_is_owner(g_main_context_default()) != 0;
}

Result<std::string> webview_data_folder(const std::string& identifier) {
  std::string folder = std::string(g_get_user_data_dir()) + "/" + identifier;
  // Creates the folder and any missing parents with mode 0700; a folder that already exists is not
  // an error.
  if (g_mkdir_with_parents(folder.c_str(), 0700) != 0)
    return AppError::io("cannot create the webview data folder " + folder + ": " +
                        os_error_text(errno));
  return folder;
}

Status WebKitShell::start(App& app) {
  app_.emplace(app);
  // GTK is initialized before any window or web context is made; with no display, start fails here
  // first.
  if (!gtk_init_check(nullptr, nullptr)) return AppError::message("cannot open the display");
  if (options_.automation && !automation_server_is_loopback())
    return AppError::message("automation is allowed only over a loopback address");
  if (!options_.automation) {
    // Outside the window tests no inspector server may listen for the page; nothing else runs
    // yet that reads the environment.
    g_unsetenv("WEBKIT_INSPECTOR_SERVER");
    g_unsetenv("WEBKIT_INSPECTOR_HTTP_SERVER");
  }

  const AppContext& ctx = app.context();
  BRYL_TRY(folder, webview_data_folder(ctx.identifier));
  WebKitWebsiteDataManager* data =
      webkit_website_data_manager_new("base-data-directory", folder.c_str(), "base-cache-directory",
                                      (folder + "/cache").c_str(), nullptr);
  context_ = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  webkit_web_context_set_cache_model(context_, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  if (options_.automation) {
    webkit_web_context_set_automation_allowed(context_, TRUE);
    g_signal_connect(context_, "automation-started", G_CALLBACK(on_automation_started), this);
  }

  // Operations are provided before any window exists that could send commands. The registry lookup
  // gives nullptr for a caller whose window label is unknown.
  router_ = std::make_unique<IpcRouter>(ctx.authority);
  provide_app_operations(*router_, ctx);
  provide_event_operations(
      *router_,
      [this](const Caller& caller) -> PageEventRegistry* {
        ShellWindow* w = window(caller.window_label);
        return w ? &w->events : nullptr;
      },
      [this](const std::string& event, const std::string& payload,
             const std::optional<EventTarget>& to) { deliver(event, payload, to); },
      [this](const std::string& event, const nlohmann::ordered_json& payload) {
        app_->deliver_page_event(event, payload);
      });
  provide_window_operations(*this);
  provide_dialog_operations(*this);
  // Schemes are registered before any window is created, so the first page load can be answered.
  register_schemes(*this);

  for (const auto& config : ctx.windows) {
    if (!config.create_at_start) continue;
    // The first window that fails to build ends start with that error.
    BRYL_TRY(window, create_window(*this, config));
    windows_.push_back(std::move(window));
  }
  return ok_status();
}

ShellWindow* WebKitShell::window(const std::string& label) {
  for (auto& w : windows_) {
    if (w->label == label) return w.get();
  }
  return nullptr;
}

void WebKitShell::deliver(const std::string& event, const std::string& payload_json,
                          const std::optional<EventTarget>& to) {
  if (!valid_event_name(event)) {
    std::fprintf(stderr, "event not delivered, its name is not valid: %s\n", event.c_str());
    return;
  }
  for (auto& w : windows_) {
    auto handlers = w->events.handlers_for(event, to);
    // Windows with no matching listener, or whose view is already destroyed, are skipped; the
    // script's result is ignored.
    if (handlers.empty() || w->view == nullptr) continue;
    std::string script = page_delivery_script(event, payload_json, handlers);
    webkit_web_view_evaluate_javascript(w->view, script.c_str(), static_cast<gssize>(script.size()),
                                        nullptr, nullptr, nullptr, nullptr, nullptr);
  }
}

void WebKitShell::dispatch_window_event(ShellWindow& window, WindowEvent::Kind kind) {
  WindowHandle handle{window.label};
  WindowEvent event(kind);
  for (const auto& listener : app_->hooks().window_listeners) listener(handle, event);
}

void WebKitShell::request_close(ShellWindow& window) {
  WindowHandle handle{window.label};
  WindowEvent event(WindowEvent::Kind::CloseRequested);
  for (const auto& listener : app_->hooks().window_listeners) listener(handle, event);
  bool page_decides = window.events.has_listeners(kCloseRequestedEvent);
  // A listener that prevents the close, or a page listening for the close event, keeps the window
  // open, and only that window's page is told.
  if (event.close_prevented() || page_decides) {
    deliver(kCloseRequestedEvent, "null", EventTarget{EventTarget::Kind::Window, window.label});
    return;
  }
  // Destroying the widget fires its destroy signal, which leads to window_destroyed.
  gtk_widget_destroy(GTK_WIDGET(window.window));
}

void WebKitShell::window_destroyed(ShellWindow& window) {
  dispatch_window_event(window, WindowEvent::Kind::Destroyed);
  // The ShellWindow stays in windows_ with null pointers. The app exits with 0 once every entry's
  // window is null.
  window.window = nullptr;
  window.view = nullptr;
  for (const auto& w : windows_) {
    if (w->window != nullptr) return;
  }
  app_->exit(0);
}

WebKitWebView* WebKitShell::hand_view_to_automation() {
  // Only the first window's view is handed over, and only once.
  if (view_handed_ || windows_.empty() || windows_.front()->view == nullptr) return nullptr;
  view_handed_ = true;
  return windows_.front()->view;
}

}  // namespace bryl::shell::webkitgtk
