// The GtkApplication the shell runs: like GTK's own, except that a start that cannot
// reach the session bus, or a primary instance that cannot open a display, stops with
// "error while running Vendelo: ..." and exit code 101 instead of GLib's or GTK's warning.
// A second instance only forwards its arguments and needs no display.
#pragma once

#include <gtk/gtk.h>

#include <string>

namespace vendelo::gtk {

GtkApplication* application_new(const char* id, GApplicationFlags flags);

// Registers on the session bus (the primary instance then starts up), then runs the loop.
int application_run(GtkApplication* application, int argc, char** argv);

// A failed start: the message on stderr, exit code 101.
[[noreturn]] void stop_start(const std::string& error);

} // namespace vendelo::gtk
