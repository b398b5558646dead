/*
 * Defines a GtkApplication subclass whose startup handler tries the display before GTK's own
 * startup runs, and the functions that create it and run it. application_run registers explicitly
 * first, so a bus error comes back as a GError instead of a warning from GLib. Registering also
 * runs the startup handler in the primary instance. Both kinds of failure end in stop_start, which
 * leaves the process and never returns.
 */
#include "app/gtk/application.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace vendelo::gtk {

namespace {

struct Application {
    GtkApplication parent;
};

struct ApplicationClass {
    GtkApplicationClass parent_class;
};

GType application_get_type();

G_DEFINE_TYPE(Application, application, GTK_TYPE_APPLICATION)

std::string display_failure()
{
    const char* x11 = g_getenv("DISPLAY");
    const char* wayland = g_getenv("WAYLAND_DISPLAY");
    if ((!x11 || !*x11) && (!wayland || !*wayland))
        return "cannot open display: neither DISPLAY nor WAYLAND_DISPLAY is set";
    // At least one variable is non-empty here, so wayland is not null when DISPLAY is missing or
    // empty.
    return std::string("cannot open display ") + (x11 && *x11 ? x11 : wayland);
}

// GTK's own start-up opens the display and exits with its own warning when it cannot.
void application_startup(GApplication* self)
{
    if (!gtk_init_check(nullptr, nullptr))
        stop_start(display_failure());
    G_APPLICATION_CLASS(application_parent_class)->startup(self);
}

void application_class_init(ApplicationClass* klass) { G_APPLICATION_CLASS(klass)->startup = application_startup; }

void application_init(Application*) {}

} // namespace

void stop_start(const std::string& error)
{
    std::fprintf(stderr, "error while running Vendelo: %s\n", error.c_str());
    // _Exit flushes no streams and runs no exit handlers, so open output is written out first.
    std::fflush(nullptr);
    std::_Exit(101);
}

int application_run(GtkApplication* application, int argc, char** argv)
{
    GError* error = nullptr;
    if (!g_application_register(G_APPLICATION(application), nullptr, &error))
        stop_start(error ? error->message : "cannot register the application");
    return g_application_run(G_APPLICATION(application), argc, argv);
}

GtkApplication* application_new(const char* id, GApplicationFlags flags)
{
    return GTK_APPLICATION(g_object_new(application_get_type(), "application-id", id, "flags", flags, nullptr));
}

} // namespace vendelo::gtk
