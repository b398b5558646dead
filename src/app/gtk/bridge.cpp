/*
 * Connects each window's page to the program: it injects the scripts, receives the page's messages
 * and routes them. A message passes from on_message to handle, which has read_page_message check
 * it against the token and the view's address, and then goes either to a granted shell operation
 * or to the command table. Every path answers through the one CommandReply made by reply_once,
 * refusals included. The token is drawn once per Bridge, so its windows share it.
 */
#include "app/gtk/bridge.h"

#include "app/bridge_script.h"
#include "app/grants.h"
#include "app/shell_protocol.h"
#include "net/endpoints.h"
#include "app/gtk/main_queue.h"
#include "app/gtk/shell_operations.h"
#include "platform/secure_random.h"
#include "util/text.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace vendelo::gtk {

namespace {

// Any page that guessed the token could call every command, so without a secure
// source there is no safe window to open.
std::string random_token()
{
    auto bytes = platform::secure_random_bytes(16);
    if (!bytes) {
        std::fprintf(stderr, "vendelo: no secure random source for the bridge token: %s\n", bytes.error().full_text().c_str());
        std::abort();
    }
    // The 16 random bytes become 32 hexadecimal digits.
    return text::hex_lower(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
}

std::optional<std::string> setting(const char* name)
{
    const char* value = std::getenv(name);
    // A variable set to the empty string counts as not set.
    return value && *value ? std::optional<std::string>(value) : std::nullopt;
}

// For the start-up benchmark: when VENDELO_STARTUP_MARK names a file, the time of the
// page's first call is written to it.
void mark_first_call()
{
    static bool marked = false;
    if (marked)
        return;
    // Set before the file is tried, so a failed open is not tried again at the next message.
    marked = true;
    if (const char* path = std::getenv("VENDELO_STARTUP_MARK")) {
        if (FILE* f = std::fopen(path, "w")) {
            auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
            std::fprintf(f, "%lld\n", static_cast<long long>(now));
            std::fclose(f);
        }
    }
}

// Answers the page's message once, on the main thread, whichever thread finishes.
CommandReply reply_once(JSCValue* message, WebKitScriptMessageReply* reply)
{
    // The reply may come long after the signal handler has returned, so the context and the reply
    // object are kept alive by references of their own. Only deliver drops them, so whoever holds
    // the returned function must call it.
    JSCContext* context = JSC_CONTEXT(g_object_ref(jsc_value_get_context(message)));
    webkit_script_message_reply_ref(reply);
    auto answered = std::make_shared<std::atomic<bool>>(false);
    return [context, reply, answered](Result<Json> result) {
        // The exchange is atomic: of two calls racing on different threads, one sees false and
        // answers, and the other returns. The flag is shared because copies of the function must
        // count as one.
        if (answered->exchange(true))
            return;
        // The text is made on the calling thread; the script value is made in deliver, on the main
        // thread, where the page's context is used.
        auto deliver = [context, reply, text = reply_text(result)] {
            JSCValue* value = jsc_value_new_string(context, text.c_str());
            webkit_script_message_reply_return_value(reply, value);
            g_object_unref(value);
            webkit_script_message_reply_unref(reply);
            g_object_unref(context);
        };
        if (on_main_thread())
            deliver();
        else
            post_to_main(std::move(deliver));
    };
}

} // namespace

Bridge::Bridge(App& app, const CommandTable& table, Windows& windows)
    : m_app(app), m_table(table), m_windows(windows), m_token(random_token()), m_site_url(setting("VENDELO_SITE_URL")), m_preset(setting("VENDELO_UI_PRESET")), m_bucket_url(net::bucket_url())
{
}

void Bridge::attach(Window& window)
{
    // on_message finds its Bridge through this pointer, so it is set before the handler is
    // connected.
    window.bridge = this;
    // Injected at document start, so it has run before the page's own scripts do.
    WebKitUserScript* script = webkit_user_script_new(bridge_script(m_token, window.label, m_site_url, m_preset, m_bucket_url).c_str(),
        WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(window.content, script);
    webkit_user_script_unref(script);
    // The handler only in the relay's world: no frame's own scripts can see it.
    WebKitUserScript* relay = webkit_user_script_new_for_world(bridge_relay_script().c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, bridge_world, nullptr, nullptr);
    webkit_user_content_manager_add_script(window.content, relay);
    webkit_user_script_unref(relay);
    webkit_user_content_manager_register_script_message_handler_with_reply(window.content, "vendelo", bridge_world);
    // The handler keeps the window's address: the Window must stay in place for as long as its
    // content manager can emit this signal.
    g_signal_connect(window.content, "script-message-with-reply-received::vendelo", G_CALLBACK(on_message), &window);
}

gboolean Bridge::on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer data)
{
    auto* window = static_cast<Window*>(data);
    window->bridge->handle(*window, message, reply);
    // TRUE tells WebKit that the message is handled and that its answer may come later, through
    // the reference held by reply_once.
    return TRUE;
}

void Bridge::handle(Window& window, JSCValue* message, WebKitScriptMessageReply* reply)
{
    mark_first_call();
    // Runs ahead of every check, so also for a message that is then refused.
    if (m_before_message)
        m_before_message();
    // Made before the first check, so that each refusal below has a way to answer the page.
    CommandReply respond = reply_once(message, reply);
    if (!jsc_value_is_string(message)) {
        respond(Error("request refused: malformed message"));
        return;
    }
    gchar* text = jsc_value_to_string(message);
    // Read at each message, since the view may have moved to another page since the last one. A
    // view without an address gives the empty string.
    const gchar* uri = webkit_web_view_get_uri(window.view);
    auto read = read_page_message(text ? text : "", m_token, uri ? uri : "");
    g_free(text);
    if (!read.ok()) {
        respond(read.error());
        return;
    }
    PageMessage page_message = read.release_value();
    // Shell operations are tested against the window's label here and never fall through to the
    // table: one that is not granted ends as an error. Other names go to the table with the label.
    if (is_shell_operation(page_message.command)) {
        if (!operation_granted(window.label, page_message.command)) {
            respond(Error(page_message.command + " not allowed for window " + window.label));
            return;
        }
        run_shell_operation(m_windows, window, page_message.command, page_message.args, std::move(respond));
        return;
    }
    m_table.dispatch(m_app, window.label, page_message.command, std::move(page_message.args), std::move(respond));
}

} // namespace vendelo::gtk
