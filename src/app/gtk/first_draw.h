// Holds back a new web view's drawing until its page has loaded.
#pragma once

#include <webkit2/webkit2.h>

namespace vendelo::gtk {

// Main thread, before the view is shown. A view drawn before its web process has sent
// a first frame makes the engine wait for that frame on the main thread, up to half a
// second; the process, still starting, needs the main thread (its connections, the
// page's files) to make one, so the wait runs out. The view is not drawn until its load
// has finished or failed, its process has gone, or a few seconds have passed; the window
// shows its own background meanwhile, as it does during the wait.
void defer_first_draw(WebKitWebView* view);

} // namespace vendelo::gtk
