// The yardstick of the window benchmarks: a bare WebKitGTK window of the same size with a
// static page and one reply-capable message handler, nothing of the program. It accepts
// "--automation" so that WebKitWebDriver can drive it the same way.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

// The script sends "ready" once on load, and window.call returns the promise of postMessage, which
// settles with the handler's reply.
constexpr const char* kPage = R"HTML(<!doctype html>
<html lang="en"><head><meta charset="UTF-8"><title>bare</title></head>
<body><main id="root">bare window</main>
<script>
window.call = function (name) {
  return window.webkit.messageHandlers.bench.postMessage(name);
};
window.call('ready');
</script></body></html>)HTML";

// Shared by every handler through the pointer passed to g_signal_connect. It lives in main's frame
// for the whole of gtk_main.
struct State {
  WebKitWebView* view = nullptr;
  // One timestamp per "ping", taken on the main loop when the message arrives.
  std::vector<std::chrono::steady_clock::time_point> calls;
  // Set once the view has been given to an automation session.
  bool handed = false;
};

// Every message is answered. Names other than "ping", "gaps" and "ready" get the default answer,
// which must be valid JSON because it is parsed at 259.
gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                    gpointer data) {
  auto* state = static_cast<State*>(data);
  char* text = jsc_value_to_string(value);
  std::string name = text ? text : "";
  g_free(text);
  std::string answer = "\"0.3.3\"";
  if (name == "ping") {
    state->calls.push_back(std::chrono::steady_clock::now());
  } else if (name == "gaps") {
    answer = "[";
    // The reply holds one value fewer than the number of pings, in microseconds. For example,
    // pings at 0, 1500 and 4000 ns give [1.500000,2.500000]. With zero or one ping the answer is
    // [].
    for (std::size_t i = 1; i < state->calls.size(); ++i) {
      if (i > 1) answer += ",";
      answer += std::to_string(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                   state->calls[i] - state->calls[i - 1])
                                   .count() /
                               1000.0);
    }
    answer += "]";
    // Cleared so that the next series of pings is measured from a fresh start.
    state->calls.clear();
  } else if (name == "ready") {
    // Printed to standard output once the page's script has run.
    g_print("ready\n");
  }
  JSCValue* result = jsc_value_new_from_json(jsc_value_get_context(value), answer.c_str());
  webkit_script_message_reply_return_value(reply, result);
  g_object_unref(result);
  // TRUE tells WebKit that the message was handled and that its reply has been given.
  return TRUE;
}

WebKitWebView* on_create_view(WebKitAutomationSession*, gpointer data) {
  auto* state = static_cast<State*>(data);
  // Only the first session request gets the view. Any later request is refused with nullptr.
  if (state->handed) return nullptr;
  state->handed = true;
  return state->view;
}

void on_automation(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_view), data);
}

}  // namespace

int main(int argc, char** argv) {
  bool automation = false;
  // Any argument equal to "--automation" turns automation on. All other arguments are ignored.
  for (int i = 1; i < argc; ++i)
    automation = automation || std::strcmp(argv[i], "--automation") == 0;
  gtk_init(nullptr, nullptr);
  State state;
  WebKitWebContext* context = webkit_web_context_new();
  if (automation) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started", G_CALLBACK(on_automation), &state);
  }
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  // The handler name "bench" must match window.webkit.messageHandlers.bench in kPage.
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "bench", nullptr);
  g_signal_connect(content, "script-message-with-reply-received::bench", G_CALLBACK(on_message),
                   &state);
  // is-controlled-by-automation is a construct-only property, so the view is built with
  // g_object_new rather than a plain constructor.
  state.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                            "user-content-manager", content,
                                            "is-controlled-by-automation", automation, nullptr));
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "bare WebKitGTK window");
  gtk_window_set_default_size(GTK_WINDOW(window), 1200, 800);
  gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(state.view));
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  // The base URI gives the static page an http origin.
  webkit_web_view_load_html(state.view, kPage, "http://127.0.0.1/");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
