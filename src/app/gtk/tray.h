// The tray: an indicator with the "Show Vendelo" and "Quit" menu, whose entries are also
// the application's actions "show" and "quit", so they can be triggered over the session
// bus. What each entry does is app/deep_links.h's. Main thread.
#pragma once

#include "core/app.h"

#include <gtk/gtk.h>

namespace vendelo::gtk {

// Before the application runs.
void add_tray_actions(GtkApplication* application, App& app);

// The indicator lives until the process ends.
Status create_tray(App& app);

} // namespace vendelo::gtk
