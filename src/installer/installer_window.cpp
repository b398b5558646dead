/*
 * Keeps to one installer window: an open one is brought forward, otherwise a new one is created.
 * The new window is shown when its page reports ready, or by a delayed task if that report does
 * not come. Two counters settle which of them acts: each creation takes a number, and the report
 * marks the latest number as ready.
 */
#include "installer/installer_window.h"

#include <atomic>
#include <memory>
#include <thread>

#include "util/percent_coding.h"
#include "library/library_store.h"

namespace vendelo::installer {

namespace {

// Which window creation the page has reported ready. The counters are shared with the
// fallback task, which may outlive the command that started it.
struct ReadyCounters {
    // Creations are numbered from 1 and ready starts at 0, so a first window does not count as
    // ready before its page reports.
    std::atomic<uint64_t> created { 0 };
    std::atomic<uint64_t> ready { 0 };
};
struct ReadyState {
    std::shared_ptr<ReadyCounters> counters = std::make_shared<ReadyCounters>();
};

ReadyCounters& ready_state(App& app)
{
    return *app.shared<ReadyState>().counters;
}

Status show_and_focus(WindowHost& host)
{
    // Show comes before focus, and if it fails the focus is not tried.
    TRY_STATUS(host.show(installer_label));
    TRY_STATUS(host.focus(installer_label));
    return {};
}

} // namespace

int installer_window_height(const std::string& installer_theme)
{
    return installer_theme == "adaptive" ? 599 : 565;
}

std::string package_installer_address(const std::string& vdpkg_path, const std::string& cover)
{
    // Without the encoding, an "&" in a path would end its parameter early: a&b.vdpkg would arrive
    // as a.
    return "index.html?view=installer&vdpkg=" + percent_encode(vdpkg_path) + "&cover=" + percent_encode(cover);
}

std::string store_installer_address(const StoreItem& item)
{
    return "index.html?view=installer&storeItem=" + percent_encode(serialize_store_item(item));
}

Result<bool> focus_installer_window(App& app)
{
    WindowHost* host = app.windows();
    if (!host)
        return App::no_window_error();
    // False tells the caller to create a window; it is not an error.
    if (!host->is_open(installer_label))
        return false;
    TRY_STATUS(show_and_focus(*host));
    return true;
}

Status create_installer_window(App& app, const std::string& address, const InstallerWindowTiming& timing)
{
    WindowHost* host = app.windows();
    if (!host)
        return App::no_window_error();
    // The window height depends on the saved theme, so a library that cannot be loaded stops the
    // window from opening.
    auto library = library::load(app);
    if (!library.ok())
        return library.release_error();

    WindowSpec spec;
    spec.label = installer_label;
    spec.title = "Vendelo";
    spec.width = 720;
    spec.height = installer_window_height(library->settings.installer_theme);
    spec.address = address;

    std::shared_ptr<ReadyCounters> state = app.shared<ReadyState>().counters;
    // Numbered before the window opens, so a page that reports while open_window is still running
    // is counted for this creation.
    uint64_t generation = ++state->created;
    TRY_STATUS(host->open_window(spec));

    // The task holds its own share of the counters but only a plain pointer to the host, which
    // must outlive it.
    app.tasks().spawn([host, state, generation, delay = timing.show_fallback, wait = timing.wait] {
        if (wait)
            wait(delay);
        else
            std::this_thread::sleep_for(delay);
        // Stops if this creation is ready or a newer one replaced it. With created 2 and ready 1,
        // the task of creation 1 stops, while that of creation 2 goes on to show its window.
        if (state->ready.load() >= generation || state->created.load() != generation)
            return;
        if (host->is_open(installer_label))
            (void)show_and_focus(*host);
    });
    return {};
}

Status open_installer_window(App& app, const std::string& vdpkg_path, const std::string& cover,
    const InstallerWindowTiming& timing)
{
    // The open window keeps what it was showing; the new package is not passed to it.
    if (TRY(focus_installer_window(app)))
        return {};
    return create_installer_window(app, package_installer_address(vdpkg_path, cover), timing);
}

Status open_store_installer_window(App& app, const StoreItem& item, const InstallerWindowTiming& timing)
{
    if (TRY(focus_installer_window(app)))
        return {};
    return create_installer_window(app, store_installer_address(item), timing);
}

Status installer_window_ready(App& app)
{
    WindowHost* host = app.windows();
    // A report that arrives after the window closed is ignored without an error, and marks nothing
    // ready.
    if (!host || !host->is_open(installer_label))
        return {};
    ReadyCounters& state = ready_state(app);
    // Marked before the window is shown, so a fallback task waking later does not take the focus
    // again.
    state.ready = state.created.load();
    WindowSize size = TRY(host->inner_size_physical(installer_label));
    (void)host->set_inner_size_physical(installer_label, size);
    return show_and_focus(*host);
}

} // namespace vendelo::installer
