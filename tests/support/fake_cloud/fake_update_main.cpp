// vendelo-fake-update: the "newer Vendelo" that vendelo-devcloud serves to the
// self-update in tests. It starts like the real program: it asks the session bus for
// the single-instance name, and when another process still holds it, it hands over
// (exits) as a second instance would. It appends what happened to the file named by
// VENDELO_UPDATE_RECORD, one line each: "ran <pid>", then "primary" or "handed over".
// As the primary it stays until SIGTERM or SIGINT (at most ten minutes).
#include <gio/gio.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <unistd.h>

namespace {

void record(const char* line)
{
    const char* path = std::getenv("VENDELO_UPDATE_RECORD");
    if (!path || !*path)
        return;
    if (FILE* f = std::fopen(path, "a")) {
        std::fprintf(f, "%s\n", line);
        std::fclose(f);
    }
}

// True when the name became ours; never queues behind the owner.
bool own_instance_name()
{
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus)
        return false;
    GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "RequestName", g_variant_new("(su)", "com.quorvane.vendelo", 4u /* DO_NOT_QUEUE */), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    guint32 result = 0;
    if (reply) {
        g_variant_get(reply, "(u)", &result);
        g_variant_unref(reply);
    }
    return result == 1; // PRIMARY_OWNER; the connection stays open, so the name stays ours
}

} // namespace

int main()
{
    char line[64];
    std::snprintf(line, sizeof line, "ran %ld", static_cast<long>(::getpid()));
    record(line);
    if (!own_instance_name()) {
        record("handed over");
        return 0;
    }
    record("primary");
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigprocmask(SIG_BLOCK, &signals, nullptr);
    timespec limit { 600, 0 };
    sigtimedwait(&signals, nullptr, &limit);
    return 0;
}
