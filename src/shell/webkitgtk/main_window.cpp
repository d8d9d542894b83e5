/*
 * Builds one application window: a GTK toplevel holding a WebKit view that loads the app's start
 * page with the bridge script injected, and connects GTK and WebKit signals to the handlers in
 * this file. A heap Handlers record, pairing the shell with the ShellWindow, is shared by those
 * handlers and freed with the GTK window. Motion and presses near the view's edge resize a
 * frameless window. State and configure events keep the ShellWindow's flags and geometry current
 * and report changes to the shell. Close and destroy events go to the shell, and the navigation
 * policy keeps the view on the app origin.
 */
#include <cstdio>

#include "shell/webkitgtk/bridge_script.h"
#include "shell/webkitgtk/webkit_shell.h"

namespace bryl::shell::webkitgtk {

namespace {

// Width of the band along the frameless window's border that resizes it.
constexpr int kResizeBorder = 5;

struct Handlers {
  WebKitShell* shell;
  ShellWindow* window;
};

// Returns the edge under a point in view coordinates, or nothing when the window cannot be resized
// by hand. With a width of 800 the right band is x >= 795. Corners are tested before sides, so (2,
// 2) gives NORTH_WEST.
std::optional<GdkWindowEdge> edge_at(const ShellWindow& w, double x, double y) {
  if (!gtk_window_get_resizable(w.window) || w.maximized || w.fullscreen) return std::nullopt;
  int width = gtk_widget_get_allocated_width(GTK_WIDGET(w.view));
  int height = gtk_widget_get_allocated_height(GTK_WIDGET(w.view));
  bool left = x < kResizeBorder, right = x >= width - kResizeBorder;
  bool top = y < kResizeBorder, bottom = y >= height - kResizeBorder;
  if (top && left) return GDK_WINDOW_EDGE_NORTH_WEST;
  if (top && right) return GDK_WINDOW_EDGE_NORTH_EAST;
  if (bottom && left) return GDK_WINDOW_EDGE_SOUTH_WEST;
  if (bottom && right) return GDK_WINDOW_EDGE_SOUTH_EAST;
  if (top) return GDK_WINDOW_EDGE_NORTH;
  if (bottom) return GDK_WINDOW_EDGE_SOUTH;
  if (left) return GDK_WINDOW_EDGE_WEST;
  if (right) return GDK_WINDOW_EDGE_EAST;
  return std::nullopt;
}

// Maps each edge to a standard cursor name for gdk_cursor_new_from_name.
const char* cursor_name(GdkWindowEdge edge) {
  switch (edge) {
    case GDK_WINDOW_EDGE_NORTH_WEST:
      return "nw-resize";
    case GDK_WINDOW_EDGE_NORTH_EAST:
      return "ne-resize";
    case GDK_WINDOW_EDGE_SOUTH_WEST:
      return "sw-resize";
    case GDK_WINDOW_EDGE_SOUTH_EAST:
      return "se-resize";
    case GDK_WINDOW_EDGE_NORTH:
      return "n-resize";
    case GDK_WINDOW_EDGE_SOUTH:
      return "s-resize";
    case GDK_WINDOW_EDGE_WEST:
      return "w-resize";
    case GDK_WINDOW_EDGE_EAST:
      return "e-resize";
  }
  return "default";
}

gboolean on_motion(GtkWidget* widget, GdkEventMotion* event, gpointer data) {
  auto* w = static_cast<Handlers*>(data)->window;
  auto edge = edge_at(*w, event->x, event->y);
  // The cursor changes only when the edge under the pointer changes; a null cursor puts back the
  // cursor the window inherits.
  if (edge != w->hover_edge) {
    w->hover_edge = edge;
    GdkWindow* gdk_window = gtk_widget_get_window(widget);
    GdkCursor* cursor =
        edge ? gdk_cursor_new_from_name(gtk_widget_get_display(widget), cursor_name(*edge))
             : nullptr;
    gdk_window_set_cursor(gdk_window, cursor);
    if (cursor) g_object_unref(cursor);
  }
  // FALSE lets the page still receive the motion.
  return FALSE;
}

gboolean on_press(GtkWidget*, GdkEventButton* event, gpointer data) {
  auto* w = static_cast<Handlers*>(data)->window;
  // Every press is recorded before any filtering, so a later move drag can name its button and
  // time.
  w->press_button = event->button;
  w->press_time = event->time;
  // Only a single left press starts a resize; double and triple clicks arrive with other event
  // types and pass on to the page.
  if (event->type != GDK_BUTTON_PRESS || event->button != 1) return FALSE;
  auto edge = edge_at(*w, event->x, event->y);
  if (!edge) return FALSE;
  gtk_window_begin_resize_drag(w->window, *edge, static_cast<gint>(event->button),
                               static_cast<gint>(event->x_root), static_cast<gint>(event->y_root),
                               event->time);
  // TRUE keeps a press that began a resize from reaching the page.
  return TRUE;
}

gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  auto* h = static_cast<Handlers*>(data);
  // GTK would otherwise destroy the window; returning TRUE leaves that choice to the shell's close
  // rules.
  h->shell->request_close(*h->window);
  // request_close destroys the window itself when nobody keeps it.
  return TRUE;
}

void on_destroy(GtkWidget*, gpointer data) {
  auto* h = static_cast<Handlers*>(data);
  // The shell clears this window's pointers and ends the app once no window is left.
  h->shell->window_destroyed(*h->window);
}

gboolean on_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
  auto* w = static_cast<Handlers*>(data)->window;
  auto state = event->new_window_state;
  // edge_at reads these flags to turn off edge resizing while the window is maximized or
  // fullscreen.
  w->maximized = (state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
  w->minimized = (state & GDK_WINDOW_STATE_ICONIFIED) != 0;
  w->fullscreen = (state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
  w->focused = (state & GDK_WINDOW_STATE_FOCUSED) != 0;
  return FALSE;
}

gboolean on_configure(GtkWidget*, GdkEventConfigure* event, gpointer data) {
  auto* h = static_cast<Handlers*>(data);
  auto* w = h->window;
  // Compares against the stored geometry before overwriting it. The first configure after creation
  // is measured against zeros, so it usually reports both changes. A resize is dispatched before a
  // move.
  bool moved = event->x != w->x || event->y != w->y;
  bool resized = event->width != w->width || event->height != w->height;
  w->x = event->x;
  w->y = event->y;
  w->width = event->width;
  w->height = event->height;
  if (resized) h->shell->dispatch_window_event(*w, WindowEvent::Kind::Resized);
  if (moved) h->shell->dispatch_window_event(*w, WindowEvent::Kind::Moved);
  return FALSE;
}

gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer data) {
  auto* h = static_cast<Handlers*>(data);
  h->shell->dispatch_window_event(*h->window, WindowEvent::Kind::Focused);
  return FALSE;
}

// Keyboard zoom is off: whatever asks for another zoom level, the page stays at 1.
void on_zoom(WebKitWebView* view, GParamSpec*, gpointer) {
  // Resetting the level fires this notification again, and the check keeps that from looping.
  if (webkit_web_view_get_zoom_level(view) != 1.0) webkit_web_view_set_zoom_level(view, 1.0);
}

// Same test as the channel's origin check: the app origin alone, or the origin followed by '/'.
bool is_app_uri(const char* uri) {
  std::string_view u = uri ? uri : "";
  std::string_view origin = kAppOrigin;
  return u.substr(0, origin.size()) == origin &&
         (u.size() == origin.size() || u[origin.size()] == '/');
}

// The window shows only the program's own page: links and dropped files never navigate it.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer) {
  // Requests for a new window are refused outright; every other decision type except navigation
  // keeps WebKit's default handling.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  auto* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = webkit_uri_request_get_uri(request);
  // Navigations inside the app origin and to about:blank go ahead; any other URL is ignored and
  // the view stays where it is.
  if (is_app_uri(uri) || (uri && std::string_view(uri) == "about:blank")) return FALSE;
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) {
  // Returning no view means the page's request to open one creates nothing.
  return nullptr;
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  // A new document brings a new bridge; the old one's listeners are gone.
  if (event == WEBKIT_LOAD_COMMITTED) static_cast<Handlers*>(data)->window->events.clear();
}

gboolean on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                                   gpointer) {
  std::fprintf(stderr, "the web process ended (reason %d); reloading the page\n",
               static_cast<int>(reason));
  // Reloading starts a new web process for the same page; FALSE leaves the signal to any other
  // handlers.
  webkit_web_view_reload(view);
  return FALSE;
}

}  // namespace

Result<std::unique_ptr<ShellWindow>> create_window(WebKitShell& shell, const WindowConfig& config) {
  auto w = std::make_unique<ShellWindow>();
  w->label = config.label;
  w->maximizable = config.maximizable;
  w->minimizable = config.minimizable;
  w->closable = config.closable;
  const AppContext& ctx = shell.app().context();

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  std::string script = bridge_script(config.label, shell.app().hooks().opener_page_script);
  // Injected into the top frame at document start, so the bridge exists before any page script
  // runs.
  WebKitUserScript* user_script =
      webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, user_script);
  webkit_user_script_unref(user_script);

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_javascript(settings, config.scripts_disabled ? FALSE : TRUE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  WebKitWebsitePolicies* policies =
      webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr);

  GtkWidget* view = GTK_WIDGET(g_object_new(
      WEBKIT_TYPE_WEB_VIEW, "web-context", shell.web_context(), "user-content-manager", content,
      "settings", settings, "website-policies", policies, "is-controlled-by-automation",
      shell.options().automation ? TRUE : FALSE, nullptr));
  g_object_unref(settings);
  g_object_unref(policies);
  w->view = WEBKIT_WEB_VIEW(view);
  // The channel registers itself on the content manager, so it is attached before this function
  // drops its own reference.
  attach_ipc_channel(shell, *w, content);
  g_object_unref(content);
  // The shell takes dropped files; the page never sees a drop and never navigates to one.
  gtk_drag_dest_unset(view);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  w->window = GTK_WINDOW(window);
  gtk_window_set_title(w->window, config.title.c_str());
  gtk_window_set_default_size(w->window, static_cast<gint>(config.width),
                              static_cast<gint>(config.height));
  gtk_window_set_decorated(w->window, config.decorations ? TRUE : FALSE);
  gtk_window_set_resizable(w->window, config.resizable ? TRUE : FALSE);
  gtk_window_set_deletable(w->window, config.closable ? TRUE : FALSE);
  gtk_window_set_keep_above(w->window, config.always_on_top ? TRUE : FALSE);
  gtk_window_set_keep_below(w->window, config.always_on_bottom ? TRUE : FALSE);
  gtk_window_set_skip_taskbar_hint(w->window, config.skip_taskbar ? TRUE : FALSE);
  gtk_window_set_accept_focus(w->window, config.focusable ? TRUE : FALSE);
  gtk_window_set_focus_on_map(w->window, config.focused ? TRUE : FALSE);
  if (config.centered) gtk_window_set_position(w->window, GTK_WIN_POS_CENTER);
  if (config.maximized) gtk_window_maximize(w->window);
  if (config.fullscreen) gtk_window_fullscreen(w->window);
  const auto& icon = ctx.default_window_icon;
  if (!icon.rgba.empty()) {
    // Wraps the RGBA bytes in place with no free function, as 8-bit samples with alpha in rows of
    // width*4 bytes.
    GdkPixbuf* pixbuf =
        gdk_pixbuf_new_from_data(icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, icon.width,
                                 icon.height, icon.width * 4, nullptr, nullptr);
    gtk_window_set_icon(w->window, pixbuf);
    g_object_unref(pixbuf);
  }
  gtk_container_add(GTK_CONTAINER(window), view);

  // Handlers keeps the ShellWindow's raw pointer, which stays valid after the unique_ptr moves
  // out. The window's data entry deletes Handlers when the GTK window is finalized.
  auto* handlers = new Handlers{&shell, w.get()};
  g_object_set_data_full(G_OBJECT(window), "bryl-handlers", handlers,
                         [](gpointer p) { delete static_cast<Handlers*>(p); });
  // The resize handlers need these masks to receive motion and press events on the view.
  gtk_widget_add_events(view, GDK_POINTER_MOTION_MASK | GDK_BUTTON_PRESS_MASK);
  g_signal_connect(view, "motion-notify-event", G_CALLBACK(on_motion), handlers);
  g_signal_connect(view, "button-press-event", G_CALLBACK(on_press), handlers);
  g_signal_connect(view, "notify::zoom-level", G_CALLBACK(on_zoom), nullptr);
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  g_signal_connect(view, "create", G_CALLBACK(on_create), nullptr);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), handlers);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), nullptr);
  g_signal_connect(window, "delete-event", G_CALLBACK(on_delete), handlers);
  g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), handlers);
  g_signal_connect(window, "window-state-event", G_CALLBACK(on_state), handlers);
  g_signal_connect(window, "configure-event", G_CALLBACK(on_configure), handlers);
  g_signal_connect(window, "focus-in-event", G_CALLBACK(on_focus_in), handlers);

  std::string start = std::string(kAppOrigin) + "/" + config.start_document;
  webkit_web_view_load_uri(w->view, start.c_str());
  if (config.visible) {
    gtk_widget_show_all(window);
    // Focus moves to the view so that keyboard input reaches the page once the window shows.
    gtk_widget_grab_focus(view);
  }
  return w;
}

}  // namespace bryl::shell::webkitgtk
