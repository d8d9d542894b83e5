/*
 * Builds the page script by filling the window label and the drag attribute into a fixed bridge
 * template, then appending the link interceptor when asked. The bridge posts each command as one
 * JSON line to the 'bryl' message handler and settles its promise from the answer's ok or err.
 * Callbacks registered with transformCallback are looked up again by id when the shell calls
 * __deliver with an event and [listener id, callback id] pairs.
 */
#include "shell/webkitgtk/bridge_script.h"

#include <cstdio>

namespace bryl::shell::webkitgtk {

namespace {

// Returns early when __BRYL__ already exists, so a second injection into the same document adds no
// listeners. Binary arguments travel as base64 in "raw" instead of "args". They are encoded in
// 0x8000-byte slices so that String.fromCharCode.apply never receives an overlong argument list.
// The bridge is frozen and defined as non-writable and non-configurable, so page code cannot
// replace it.
constexpr std::string_view kBridge = R"JS(
(function () {
  'use strict';
  if (window.__BRYL__) return;
  var channel = window.webkit && window.webkit.messageHandlers &&
      window.webkit.messageHandlers.bryl;
  var callbacks = new Map();
  var nextCallback = 1;

  function base64(bytes) {
    var text = '';
    for (var i = 0; i < bytes.length; i += 0x8000) {
      text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    }
    return btoa(text);
  }

  function invoke(cmd, args) {
    if (!channel) return Promise.reject('The desktop shell channel is missing');
    var message;
    try {
      if (args instanceof ArrayBuffer || ArrayBuffer.isView(args)) {
        var bytes = args instanceof ArrayBuffer ? new Uint8Array(args)
            : new Uint8Array(args.buffer, args.byteOffset, args.byteLength);
        message = JSON.stringify({ cmd: String(cmd), raw: base64(bytes) });
      } else {
        message = JSON.stringify({ cmd: String(cmd), args: args === undefined ? {} : args });
      }
    } catch (e) {
      return Promise.reject(String(e));
    }
    return channel.postMessage(message).then(function (line) {
      var answer = JSON.parse(line);
      if (Object.prototype.hasOwnProperty.call(answer, 'ok')) return answer.ok;
      throw answer.err;
    });
  }

  function transformCallback(callback, once) {
    var id = nextCallback++;
    callbacks.set(id, function (message) {
      if (once) callbacks.delete(id);
      return callback(message);
    });
    return id;
  }

  function deliver(event, payload, targets) {
    for (var i = 0; i < targets.length; i++) {
      var callback = callbacks.get(targets[i][1]);
      if (!callback) continue;
      try {
        callback({ event: event, id: targets[i][0], payload: payload });
      } catch (e) {
        console.error(e);
      }
    }
  }

  var bridge = Object.freeze({
    invoke: invoke,
    transformCallback: transformCallback,
    unregisterCallback: function (id) { callbacks.delete(id); },
    convertFileSrc: function (path, protocol) {
      return (protocol || 'asset') + '://localhost/' + encodeURIComponent(path);
    },
    windowLabel: @LABEL@,
    __deliver: deliver
  });
  Object.defineProperty(window, '__BRYL__', { value: bridge, writable: false, configurable: false });

  // Moving starts on the first motion with the button held, so that a double click still
  // reaches the page as one and can toggle maximise.
  var dragPending = false;
  function isDragRegion(target) {
    return target instanceof Element && target.hasAttribute('@DRAG@') &&
        target.getAttribute('@DRAG@') !== 'false';
  }
  document.addEventListener('mousedown', function (e) {
    if (e.button !== 0 || !isDragRegion(e.target)) return;
    e.preventDefault();
    if (e.detail === 2) {
      dragPending = false;
      invoke('plugin:window|internal_toggle_maximize', { label: @LABEL@ }).catch(function () {});
    } else {
      dragPending = true;
    }
  });
  document.addEventListener('mousemove', function (e) {
    if (!dragPending) return;
    dragPending = false;
    if ((e.buttons & 1) === 1) {
      invoke('plugin:window|start_dragging', { label: @LABEL@ }).catch(function () {});
    }
  });
  document.addEventListener('mouseup', function () { dragPending = false; });
})();
)JS";

// Intercepts plain left clicks on http, https, mailto and tel links that would open elsewhere
// (target _blank, or Ctrl or Shift held) and asks the opener plugin to open them. Other clicks,
// events already handled, and clicks with Meta or Alt held are left to the browser. It reaches
// __BRYL__ only at click time, after the bridge has run.
constexpr std::string_view kOpenerLinks = R"JS(
(function () {
  'use strict';
  var schemes = ['http:', 'https:', 'mailto:', 'tel:'];
  document.addEventListener('click', function (e) {
    if (e.defaultPrevented || e.button !== 0 || e.metaKey || e.altKey) return;
    var link = e.target instanceof Element ? e.target.closest('a') : null;
    if (!link || !link.href) return;
    var url;
    try { url = new URL(link.href); } catch (err) { return; }
    if (schemes.indexOf(url.protocol) < 0) return;
    if (link.target === '_blank' || e.ctrlKey || e.shiftKey) {
      e.preventDefault();
      window.__BRYL__.invoke('plugin:opener|open_url', { url: url.href }).catch(function (err) {
        console.error(err);
      });
    }
  });
})();
)JS";

// Searching resumes after the inserted text, so a replacement that itself contains `from` is not
// replaced again.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

// Quotes text as a single-quoted JS literal: quotes and backslashes get a preceding backslash.
// Newline, carriage return and '<' become \x escapes, because a raw line break would end the
// literal, and this way '<' never appears literally in the script.
std::string js_string(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'' || c == '\\') out += '\\';
    if (c == '\n' || c == '\r' || c == '<') {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\x%02x", static_cast<unsigned char>(c));
      out += buffer;
      continue;
    }
    out += c;
  }
  return out + "'";
}

}  // namespace

// Every @LABEL@ becomes the quoted label and every @DRAG@ the attribute name. The attribute is
// pasted unquoted inside quotes already in the template, so it must contain no quote character.
std::string bridge_script(std::string_view window_label, bool opener_links) {
  std::string script(kBridge);
  replace_all(script, "@LABEL@", js_string(window_label));
  replace_all(script, "@DRAG@", kDragRegionAttribute);
  if (opener_links) script += kOpenerLinks;
  return script;
}

}  // namespace bryl::shell::webkitgtk
