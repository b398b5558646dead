// What passes between the page and the shell, read and written without GTK: the bridge's
// messages and replies, the event call, the names and addresses the page may give, where
// its windows may navigate, and the patterns of the file dialogs' filters. The GTK shell
// calls these; each is a plain function of its arguments.
#pragma once

#include "core/window_host.h"
#include "util/json.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vendelo {

inline constexpr const char* app_origin = "vendelo-app://localhost";
inline constexpr const char* app_prefix = "vendelo-app://localhost/";

// A page of the app's own origin.
bool is_app_page(std::string_view uri);

// Whether a window may go to `uri` itself (the app's pages, about:blank, about:srcdoc);
// anything else is handed to the opener instead.
bool navigation_stays(std::string_view uri);

// The asset key of a path of the app scheme: "" and "/" are "/index.html".
std::string app_asset_key(std::string_view path);

// ---- the bridge ----

// A command the page posted: {token, cmd, args?}.
struct PageMessage {
    std::string command;
    Json args; // an object when the page gave none
};

// Reads the text of a message from the page at `page_uri`. Refused, in this order, as
// "request refused: invalid token" (not JSON, or not this run's token), "request refused:
// page of another origin", "request refused: malformed message" (no text cmd).
Result<PageMessage> read_page_message(std::string_view text, std::string_view token, std::string_view page_uri);

// The reply envelope the page's script reads: {ok:true, value} or {ok:false, error}.
std::string reply_text(const Result<Json>& result);

// A value as a literal of a script the shell runs in the page: non-ASCII is escaped, so
// U+2028 and U+2029 cannot end a line or a string of the script early.
std::string script_literal(const Json& value);

// The script that hands an event to the page's listeners.
std::string event_script(std::string_view name, const Json& payload);

// ---- the page's arguments to shell operations ----

// Event and window names the page may give: letters, digits and - / : _.
bool plain_name(std::string_view name);

// The text member `key` of `args`, or "" when it is missing or not text.
std::string text_arg(const Json& args, const char* key);

// plugin:event|emit {event, payload?}, and with `to_one` emit_to {..., target: a label or {label}}.
struct PageEvent {
    std::string name;
    Json payload;                      // null when not given
    std::optional<std::string> target; // set for emit_to
};
Result<PageEvent> read_page_event(const Json& args, bool to_one);

// plugin:webview|create_webview_window {label, url?, title?, width?, height?}: a window
// of the app's own pages ("index.html" when no url; leading "/" dropped). `taken` says
// whether a label is already open.
Result<WindowSpec> read_window_request(const Json& args, const std::function<bool(const std::string&)>& taken);

// ---- file dialogs ----

// A glob for one extension of a filter; the dialog's patterns are case-sensitive, so each
// letter matches either case ("png" -> "*.[pP][nN][gG]"). "*" matches every file.
std::string extension_glob(std::string_view extension);

// The filters of a file dialog's options: {filters: [{name, extensions: [text]}]}. An
// entry without a list of extensions is left out, and so is an extension that is not text.
// A filter for "exe" also shows programs: Linux programs and scripts rarely carry an
// extension, and without them "exe" would leave nothing to pick.
struct FileFilter {
    std::string name;
    std::vector<std::string> globs;
    bool programs = false; // also files without an extension, and executable files
};
std::vector<FileFilter> file_filters(const Json& options);

// A file name with no extension: no "." after its first character ("run", ".profile").
bool without_extension(std::string_view file_name);

} // namespace vendelo
