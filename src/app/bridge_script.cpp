/*
 * Builds the two scripts that carry calls between a page and the shell, by filling placeholders in
 * fixed templates. The page script numbers each call, keeps its promise in `pending` under that
 * number and dispatches the call as an event; the relay posts the text to the handler and
 * dispatches the reply under the same number, which settles the promise. The two scripts share the
 * document and the two event names, and details cross as JSON text. An event that finds no
 * listener is lost, so the relay has to be listening before the page makes its first call.
 */
#include "app/bridge_script.h"

#include "app/shell_protocol.h"
#include "util/version.h"
#include "util/json.h"

#include <algorithm>
#include <initializer_list>
#include <string_view>
#include <utility>

namespace vendelo {

namespace {

// Placeholders hold JSON literals: @TOKEN@, @LABEL@ and @VERSION@ strings, @SITE@ and
// @BUCKET@ a string or null, @PRESET@ an object of strings or null.
constexpr const char* script_template = R"JS((() => {
  "use strict";
  if (location.origin !== "vendelo-app://localhost" || window.vendelo) return;
  const token = @TOKEN@;
  // The message handler lives in the relay's world (bridge_relay_script); calls reach it as
  // events on this document, which no frame of another origin can reach.
  const pending = new Map();
  let last = 0;
  document.addEventListener("@REPLY@", (event) => {
    const reply = JSON.parse(String(event.detail));
    const call = pending.get(reply.id);
    if (!call) return;
    pending.delete(reply.id);
    if (typeof reply.text === "string") call.resolve(reply.text);
    else call.reject(reply.failed);
  });
  const send = (text) => new Promise((resolve, reject) => {
    const id = ++last;
    pending.set(id, { resolve, reject });
    document.dispatchEvent(new CustomEvent("@REQUEST@", { detail: JSON.stringify({ id, text }) }));
  });
  const post = (cmd, args) =>
    send(JSON.stringify({ token, cmd, args: args === undefined ? {} : args })).then((text) => {
      const reply = JSON.parse(text);
      if (reply.ok) return reply.value;
      throw reply.error;
    });
  const none = () => undefined;
  const listeners = new Map();
  const api = {
    invoke: (cmd, args) => post(String(cmd), args),
    listen(event, handler) {
      const name = String(event);
      if (!listeners.has(name)) listeners.set(name, new Set());
      const entry = { handler };
      listeners.get(name).add(entry);
      return () => { const set = listeners.get(name); if (set) set.delete(entry); };
    },
    window: Object.freeze({
      label: @LABEL@,
      minimize: () => post("plugin:window|minimize").then(none),
      maximize: () => post("plugin:window|maximize").then(none),
      unmaximize: () => post("plugin:window|unmaximize").then(none),
      toggleMaximize: () => post("plugin:window|toggle_maximize").then(none),
      isMaximized: () => post("plugin:window|is_maximized"),
      close: () => post("plugin:window|close").then(none),
      startDragging: () => post("plugin:window|start_dragging").then(none),
      show: () => post("plugin:window|show").then(none),
      setFocus: () => post("plugin:window|set_focus").then(none),
    }),
    dialog: Object.freeze({
      open: (options) => post("plugin:dialog|open", options || {}),
      save: (options) => post("plugin:dialog|save", options || {}),
      message: (message, options) => post("plugin:dialog|message", Object.assign({}, options || {}, { message: String(message) })),
    }),
    emit: (event, payload) => post("plugin:event|emit", { event: String(event), payload }).then(none),
    emitTo: (target, event, payload) => post("plugin:event|emit_to", { target, event: String(event), payload }).then(none),
    getName: () => post("plugin:app|name"),
    getIdentifier: () => post("plugin:app|identifier"),
    getVersion: () => post("plugin:app|version"),
    version: @VERSION@,
    pathSeparator: "/",
    assetUrl: (path) => "vendelo-asset://localhost/" + encodeURIComponent(String(path)),
    __emit(name, payload) {
      const set = listeners.get(name);
      if (!set) return;
      for (const entry of [...set]) {
        try { entry.handler(payload); } catch (error) { console.error(error); }
      }
    },
  };
  const siteUrl = @SITE@, preset = @PRESET@, bucketUrl = @BUCKET@;
  if (siteUrl !== null) api.siteUrl = siteUrl;
  if (bucketUrl !== null) api.bucketUrl = bucketUrl;
  if (preset !== null) api.preset = Object.freeze(preset);
  Object.defineProperty(window, "vendelo", { value: Object.freeze(api), writable: false, configurable: false, enumerable: false });
})();)JS";

// Runs in the bridge's own world, top frame only: the one script that holds the message
// handler. It passes the page's calls on and hands each reply back, as text.
constexpr const char* relay_template = R"JS((() => {
  "use strict";
  if (window.top !== window || location.origin !== "vendelo-app://localhost") return;
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.vendelo;
  if (!handler) return;
  const answer = (id, fields) =>
    document.dispatchEvent(new CustomEvent("@REPLY@", { detail: JSON.stringify(Object.assign({ id }, fields)) }));
  document.addEventListener("@REQUEST@", (event) => {
    let call = null;
    try { call = JSON.parse(String(event.detail)); } catch (error) { return; }
    if (!call || typeof call.text !== "string") return;
    handler.postMessage(call.text).then((text) => answer(call.id, { text: String(text) }),
      (error) => answer(call.id, { failed: String(error) }));
  });
})();)JS";

// Both templates take the event names from here: if the two scripts disagreed on one, calls would
// wait forever on promises that nothing settles. The names are pasted between quotes already in
// the templates, so they must hold no quote, backslash or line break.
constexpr const char* request_event = "vendelo-bridge-request";
constexpr const char* reply_event = "vendelo-bridge-reply";

// Fills every placeholder in one pass over the template, so a value that holds a
// placeholder's name is never filled in again.
std::string fill(std::string_view text, std::initializer_list<std::pair<std::string_view, std::string>> values)
{
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        // Entries are tried in their given order and the first match wins, so no key may be the
        // beginning of a later one; the closing `@` of each key sees to that. In `const token =
        // @TOKEN@;` the text is copied up to the first `@`, the key's seven characters are
        // skipped, and copying goes on at the `;`.
        auto value = std::find_if(values.begin(), values.end(), [&](const auto& entry) { return text.substr(i).starts_with(entry.first); });
        // A placeholder without an entry is not an error here: it is copied out as it stands, one
        // character at a time.
        if (value == values.end()) {
            out += text[i++];
            continue;
        }
        out += value->second;
        // A key must not be empty, because it would match everywhere and move `i` by nothing, so
        // the loop would never end.
        i += value->first.size();
    }
    return out;
}

} // namespace

// An absent optional is written as `null`, which the script tests before it sets the property. A
// present but empty `site_url` is not absent, so the page still gets `siteUrl`, as an empty
// string.
std::string bridge_script(const std::string& token, const std::string& label, const std::optional<std::string>& site_url,
    const std::optional<std::string>& preset_json, const std::optional<std::string>& bucket_url)
{
    // Only text values of a JSON object; anything else leaves the preset out.
    Json preset = nullptr;
    if (preset_json) {
        auto parsed = parse_json_keeping_duplicates(*preset_json);
        // `preset` turns from null into an object before any entry is looked at, so an object
        // without texts still gives the page an empty preset. `{"a":"x","b":2}` ends as
        // `{"a":"x"}` and `{"b":2}` as `{}`, while `[1]` or text that does not parse leaves null.
        if (parsed.ok() && parsed.value().is_object()) {
            preset = Json::object();
            // `items()` only refers to the object it is called on, so the cleaned copy needs a
            // name that outlives the loop; a temporary in the loop's header could be destroyed
            // before the first step.
            Json entries = json_without_duplicates(parsed.value());
            for (const auto& [key, value] : entries.items()) {
                if (value.is_string())
                    preset[key] = value;
            }
        }
    }
    // The value placeholders stand without quotes in the template, so `script_literal` has to
    // supply them, whereas the event names go in bare. A placeholder added to the template needs
    // an entry here too, or its raw name stays in the script.
    return fill(script_template, {
                                     { "@TOKEN@", script_literal(token) },
                                     { "@LABEL@", script_literal(label) },
                                     { "@VERSION@", script_literal(app_version) },
                                     { "@SITE@", site_url ? script_literal(*site_url) : "null" },
                                     { "@PRESET@", script_literal(preset) },
                                     { "@BUCKET@", bucket_url ? script_literal(*bucket_url) : "null" },
                                     { "@REQUEST@", request_event },
                                     { "@REPLY@", reply_event },
                                 });
}

// Takes no token, since the relay neither adds nor checks one: the token is already inside the
// text that the page script sends, and the relay passes that text on unchanged.
std::string bridge_relay_script()
{
    return fill(relay_template, { { "@REQUEST@", request_event }, { "@REPLY@", reply_event } });
}

} // namespace vendelo
