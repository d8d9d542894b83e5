// The command channel: the bridge posts one JSON message per request through WebKit's script
// message handler and receives one answer line back, on the main thread.
#include <atomic>
#include <cstdio>

#include "shell/webkitgtk/bridge_script.h"
#include "shell/webkitgtk/webkit_shell.h"

namespace bryl::shell::webkitgtk {

namespace {

using nlohmann::ordered_json;

// One pending reply. WebKit's objects are touched on the main thread only, whichever thread
// answers or drops the last reference.
class PendingReply {
 public:
  // Takes its own references to the reply and the JS context so both outlive the signal handler.
  // Each copy of Respond shares this object, which keeps it alive until the last copy is gone.
  PendingReply(WebKitScriptMessageReply* reply, JSCContext* js)
      : reply_(webkit_script_message_reply_ref(reply)), js_(JSC_CONTEXT(g_object_ref(js))) {}
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;
  // The raw pointers are copied into the lambda because a queued job may run after this object is
  // gone. Off the main thread the unrefs are posted to the main loop instead of run here.
  ~PendingReply() {
    auto* reply = reply_;
    auto* js = js_;
    auto release = [reply, js] {
      webkit_script_message_reply_unref(reply);
      g_object_unref(js);
    };
    if (on_main_thread()) {
      release();
    } else {
      post_job(release);
    }
  }

  // Wraps the line as a JS string in the page's context and returns it as the reply's value.
  // Callers reach this only on the main thread.
  void send(const std::string& line) {
    JSCValue* value = jsc_value_new_string(js_, line.c_str());
    webkit_script_message_reply_return_value(reply_, value);
    g_object_unref(value);
  }

  // True once: a command answers at most one time.
  bool claim() { return !answered_.exchange(true); }

 private:
  WebKitScriptMessageReply* reply_;
  JSCContext* js_;
  std::atomic<bool> answered_{false};
};

bool is_local_page(WebKitWebView* view) {
  const char* uri = webkit_web_view_get_uri(view);
  std::string_view u = uri ? uri : "";
  std::string_view origin = kAppOrigin;
  return u.substr(0, origin.size()) == origin &&
         (u.size() == origin.size() || u[origin.size()] == '/');
}

struct ChannelData {
  WebKitShell* shell;
  ShellWindow* window;
};

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                    gpointer data) {
  auto* channel = static_cast<ChannelData*>(data);
  auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(value));
  // Every answer goes through this closure. claim() drops any answer after the first, and an
  // answer made on another thread is posted to the main loop with its line already built.
  Respond respond = [pending](CommandAnswer answer) {
    if (!pending->claim()) return;
    std::string line = answer.to_line();
    if (on_main_thread()) {
      pending->send(line);
    } else {
      post_job([pending, line = std::move(line)] { pending->send(line); });
    }
  };

  char* text = jsc_value_to_string(value);
  // With exceptions off, bad JSON yields a discarded value. That includes the empty string used
  // when the value has no text, and the check below turns it into a failure answer.
  ordered_json message = ordered_json::parse(text ? text : "", nullptr, false);
  g_free(text);
  if (message.is_discarded() || !message.is_object() || !message.contains("cmd") ||
      !message["cmd"].is_string()) {
    respond(CommandAnswer::failure("the shell received a request it cannot read"));
    return TRUE;
  }

  IpcRequest request;
  request.name = message["cmd"].get<std::string>();
  // A "raw" string wins over "args" and is base64-decoded into bytes. Otherwise "args" passes on
  // as JSON, and with neither field the body keeps its default.
  if (message.contains("raw") && message["raw"].is_string()) {
    gsize size = 0;
    guchar* bytes = g_base64_decode(message["raw"].get<std::string>().c_str(), &size);
    request.body = std::vector<std::uint8_t>(bytes, bytes + size);
    g_free(bytes);
  } else if (message.contains("args")) {
    request.body = message["args"];
  }
  WebKitWebView* view = channel->window->view;
  request.caller.window_label = channel->window->label;
  request.caller.webview_label = channel->window->label;
  // A caller is local only while the view's current page is on the app origin; for any other page
  // the URL is recorded as origin_url.
  request.caller.local_origin = view != nullptr && is_local_page(view);
  if (!request.caller.local_origin && view != nullptr) {
    const char* uri = webkit_web_view_get_uri(view);
    request.caller.origin_url = uri ? uri : "";
  }
  request.respond = std::move(respond);

  WebKitShell* shell = channel->shell;
  shell->router().route(std::move(request),
                        [shell](CommandCall call) { shell->app().handle_call(std::move(call)); });
  return TRUE;
}

}  // namespace

void attach_ipc_channel(WebKitShell& shell, ShellWindow& window,
                        WebKitUserContentManager* content) {
  std::string name(kMessageHandler);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, name.c_str(),
                                                                         nullptr);
  // ChannelData lives as long as the signal connection, and the closure's destroy notify deletes
  // it.
  auto* data = new ChannelData{&shell, &window};
  g_signal_connect_data(
      content, ("script-message-with-reply-received::" + name).c_str(), G_CALLBACK(on_message),
      data, [](gpointer p, GClosure*) { delete static_cast<ChannelData*>(p); }, GConnectFlags(0));
}

}  // namespace bryl::shell::webkitgtk
