// The command bridge: each window's injected scripts (app/bridge_script.h) and its message
// handler, which only the top frame's relay can post to. A message must carry this run's
// token and come from a page of the app's origin; it then goes to the command table, or, for a shell operation the window is
// granted, to shell_operations. Messages arrive on the main thread; an asynchronous
// command answers from the task pool, and every reply is handed to the page on the main
// thread, exactly once.
#pragma once

#include "commands/command_table.h"
#include "core/app.h"
#include "app/gtk/windows.h"

#include <functional>
#include <optional>
#include <string>

namespace vendelo::gtk {

class Bridge {
public:
    // VENDELO_SITE_URL and VENDELO_UI_PRESET, when set, and the bucket origin are handed to the page.
    Bridge(App& app, const CommandTable& table, Windows& windows);

    // Before the window's view is made: adds the script and the message handler to its
    // content manager.
    void attach(Window& window);

    // Runs before each page message is handled (the shell's setup, until it has run).
    void set_before_message(std::function<void()> before) { m_before_message = std::move(before); }

private:
    static gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply, gpointer window);
    void handle(Window& window, JSCValue* message, WebKitScriptMessageReply* reply);

    App& m_app;
    const CommandTable& m_table;
    Windows& m_windows;
    std::string m_token;
    std::optional<std::string> m_site_url;
    std::optional<std::string> m_preset;
    std::optional<std::string> m_bucket_url;
    std::function<void()> m_before_message;
};

} // namespace vendelo::gtk
