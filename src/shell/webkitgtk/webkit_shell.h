// The state of the WebKitGTK shell on the main thread and the pieces that make it up: the
// window, the schemes, the command channel and the built-in operations.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/app.h"
#include "shell/ipc_router.h"
#include "shell/page_events.h"
#include "shell/webkitgtk/window_backend.h"

namespace bryl::shell::webkitgtk {

inline constexpr const char* kAppScheme = "bryl";
inline constexpr const char* kAppOrigin = "bryl://localhost";
inline constexpr const char* kAssetScheme = "asset";
inline constexpr const char* kCloseRequestedEvent = "bryl://close-requested";

struct ShellWindow {
  std::string label;
  GtkWindow* window = nullptr;
  WebKitWebView* view = nullptr;
  PageEventRegistry events;
  bool maximized = false;
  bool minimized = false;
  bool fullscreen = false;
  bool focused = false;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  // The last press on the page: a move drag must name the button and time of the press.
  guint press_button = 1;
  guint32 press_time = GDK_CURRENT_TIME;
  std::optional<GdkWindowEdge> hover_edge;
  int x = 0, y = 0, width = 0, height = 0;
};

class WebKitShell {
 public:
  explicit WebKitShell(WindowBackendOptions options) : options_(options) {}

  // Creates the web context, the windows that open at start and the command channel.
  Status start(App& app);

  App& app() { return *app_; }
  const WindowBackendOptions& options() const { return options_; }
  WebKitWebContext* web_context() const { return context_; }
  IpcRouter& router() { return *router_; }
  ShellWindow* window(const std::string& label);
  const std::vector<std::unique_ptr<ShellWindow>>& windows() const { return windows_; }

  // Main thread: hands an event to the page listeners that it reaches.
  void deliver(const std::string& event, const std::string& payload_json,
               const std::optional<EventTarget>& to);
  // A close request of the system (or of the close operation): the window listeners and the
  // page decide whether the window stays.
  void request_close(ShellWindow& window);
  void dispatch_window_event(ShellWindow& window, WindowEvent::Kind kind);
  void window_destroyed(ShellWindow& window);
  // The automation session's one browsing context.
  WebKitWebView* hand_view_to_automation();

 private:
  WindowBackendOptions options_;
  std::optional<App> app_;
  WebKitWebContext* context_ = nullptr;
  std::unique_ptr<IpcRouter> router_;
  std::vector<std::unique_ptr<ShellWindow>> windows_;
  bool view_handed_ = false;
};

Result<std::string> webview_data_folder(const std::string& identifier);
void register_schemes(WebKitShell& shell);
Result<std::unique_ptr<ShellWindow>> create_window(WebKitShell& shell, const WindowConfig& config);
void attach_ipc_channel(WebKitShell& shell, ShellWindow& window, WebKitUserContentManager* content);
void provide_window_operations(WebKitShell& shell);
void provide_dialog_operations(WebKitShell& shell);

// Runs `job` on the main loop, after what is already queued.
void post_job(std::function<void()> job);
bool on_main_thread();

}  // namespace bryl::shell::webkitgtk
