/*
 * Decides where a web view may go, through two signal handlers that lock_navigation connects.
 * Navigation that stays in the app is let through; other navigation and new windows are passed to
 * open_externally, which checks the address before starting the desktop's handler, and the view
 * itself stays put.
 */
#include "app/gtk/navigation.h"

#include "app/grants.h"
#include "app/shell_protocol.h"

#include <cstdio>

namespace vendelo::gtk {

namespace {

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer)
{
    // Other decisions, such as those on responses, carry no navigation action to read; FALSE
    // leaves them to WebKit's default handling.
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
        return FALSE;
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    std::string uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    // A new-window request never passes here, even for an address of the app itself.
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && navigation_stays(uri)) {
        webkit_policy_decision_use(decision);
        return TRUE;
    }
    (void)open_externally(uri);
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer)
{
    (void)open_externally(webkit_uri_request_get_uri(webkit_navigation_action_get_request(action)));
    // With no view returned, WebKit opens no window for the request.
    return nullptr;
}

} // namespace

void lock_navigation(WebKitWebView* view)
{
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
    g_signal_connect(view, "create", G_CALLBACK(on_create), nullptr);
}

Status open_externally(const std::string& uri)
{
    if (!opener_takes(uri))
        return Error("address not allowed: " + uri);
    GError* error = nullptr;
    if (g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error))
        return {};
    // Copied before g_clear_error frees the message.
    std::string text = error ? error->message : "no handler";
    std::fprintf(stderr, "open_url failed for %s: %s\n", uri.c_str(), text.c_str());
    g_clear_error(&error);
    return Error(text);
}

} // namespace vendelo::gtk
