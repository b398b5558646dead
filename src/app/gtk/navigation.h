// Where a window's page may go: it stays on the app's origin; any other address, a link
// followed or a window.open, goes to the opener, which hands the addresses its rule takes
// to the system's handler for their scheme and refuses the rest. Main thread.
#pragma once

#include "util/result.h"

#include <webkit2/webkit2.h>

#include <string>

namespace vendelo::gtk {

// Holds `view` to the rule above for as long as it lives.
void lock_navigation(WebKitWebView* view);

// "address not allowed: <uri>" for what the opener does not take; the system's text
// (also logged) when no handler starts.
Status open_externally(const std::string& uri);

} // namespace vendelo::gtk
