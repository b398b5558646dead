/*
 * Checks how the installer window is addressed, sized, opened and shown, with no real window
 * behind it. A fake host writes down each call it records as text, and the tests compare that list
 * in order. The fixture connects the host to an App and holds the delayed show fallback at a gate.
 * A test therefore decides whether the page's ready report or the fallback comes first, then waits
 * for the App's tasks to go idle before reading the calls.
 */
#include "installer/installer_window.h"
#include "install_fixture.h"
#include "library/library_store.h"
#include "util/text.h"

#include <gtest/gtest.h>
#include <future>
#include <mutex>
#include <set>

using namespace vendelo;
using namespace vendelo::installer;
using test_support::AppFixture;

namespace {

class FakeWindows final : public WindowHost {
public:
    // Labels are added by open_window and never removed, so a window once opened counts as open
    // for the rest of the test.
    bool is_open(std::string_view label) override
    {
        std::lock_guard lock(mutex);
        return open.count(std::string(label)) > 0;
    }
    Status open_window(const WindowSpec& spec) override
    {
        std::lock_guard lock(mutex);
        calls.push_back("open " + spec.label);
        // taken() leaves specs alone, so its size still shows how many windows were created in
        // total.
        specs.push_back(spec);
        open.insert(spec.label);
        return {};
    }
    Status show(std::string_view label) override { return record("show", label); }
    Status focus(std::string_view label) override { return record("focus", label); }
    Result<WindowSize> inner_size_physical(std::string_view label) override
    {
        (void)record("size?", label);
        // The same answer whatever height was opened: 720x565 doubled. The ready test expects this
        // pair written back; a size worked out from 720x599 would give 1440x1198 and fail.
        return WindowSize { 1440, 1130 };
    }
    Status set_inner_size_physical(std::string_view label, WindowSize size) override
    {
        return record("size " + std::to_string(size.width) + "x" + std::to_string(size.height), label);
    }
    void request_exit(int) override {}

    // Hands over the calls and clears them, so the next comparison sees only what happened since.
    std::vector<std::string> taken()
    {
        std::lock_guard lock(mutex);
        auto out = calls;
        calls.clear();
        return out;
    }

    std::mutex mutex;
    std::set<std::string> open;
    std::vector<std::string> calls;
    std::vector<WindowSpec> specs;

private:
    // Takes the mutex itself, so a caller must not already hold it: std::mutex is not recursive.
    Status record(const std::string& what, std::string_view label)
    {
        std::lock_guard lock(mutex);
        calls.push_back(what + " " + std::string(label));
        return {};
    }
};

// The slash, plus, space, accent and quotes exercise both JSON escaping and percent-encoding.
// sha256 stays unset so a test can see it left out.
StoreItem sample_item()
{
    StoreItem item;
    item.id = "com.q/x";
    item.group = "games";
    item.name = "Quest+ é";
    item.type = library::ItemType::App;
    item.gradient = { "#000000", "#ffffff" };
    item.cover = "covers/q.png";
    item.categories = { "rpg", "indie" };
    item.package = "pkgs/q.vdpkg";
    item.size = "1024";
    item.version = "1.0";
    item.description = "A \"quest\"";
    return item;
}

// The show fallback's wait ends when the test says, never by the clock.
class Gate {
public:
    void open()
    {
        // A test may open the gate before the fixture's destructor does, and a second set_value
        // would throw.
        std::call_once(m_once, [this] { m_promise.set_value(); });
    }
    void wait() const { m_future.wait(); }

private:
    std::promise<void> m_promise;
    std::shared_future<void> m_future = m_promise.get_future().share();
    std::once_flag m_once;
};

struct WindowFixture : AppFixture {
    WindowFixture() { app.set_window_host(&windows); }
    // The gate opens first, or wait_idle would hang on a fallback still waiting after a failed
    // ASSERT. Both steps must come before the members go, because the fallback uses the gate and
    // the window host.
    ~WindowFixture()
    {
        fallback_gate.open();
        app.tasks().wait_idle();
    }
    FakeWindows windows;
    Gate fallback_gate;
    // The fallback waits for the gate; `at_once` does not wait at all.
    InstallerWindowTiming gated { std::chrono::milliseconds(0), [this](std::chrono::milliseconds) { fallback_gate.wait(); } };
    InstallerWindowTiming at_once { std::chrono::milliseconds(0), [](std::chrono::milliseconds) {} };
};

} // namespace

TEST(InstallerWindow, Addresses)
{
    // A plus becomes %2B, since query parsers may read a bare one as a space. An empty cover still
    // leaves its "cover=" key.
    EXPECT_EQ(package_installer_address("C:\\My Games\\a+b~.vdpkg", ""),
        "index.html?view=installer&vdpkg=C%3A%5CMy%20Games%5Ca%2Bb~.vdpkg&cover=");
    EXPECT_EQ(package_installer_address("/tmp/\xC3\xA9.vdpkg", "-._~"),
        "index.html?view=installer&vdpkg=%2Ftmp%2F%C3%A9.vdpkg&cover=-._~");
    StoreItem item = sample_item();
    const std::string json = R"({"id":"com.q/x","group":"games","name":"Quest+ é","type":"APP",)"
                             R"("gradient":["#000000","#ffffff"],"cover":"covers/q.png","categories":["rpg","indie"],)"
                             R"("package":"pkgs/q.vdpkg","size":"1024","version":"1.0","description":"A \"quest\""})";
    EXPECT_EQ(serialize_store_item(item), json);
    item.sha256 = "ab12";
    // Cuts the closing brace to append sha256, which is written last and only when set.
    EXPECT_EQ(serialize_store_item(item), json.substr(0, json.size() - 1) + R"(,"sha256":"ab12"})");
    EXPECT_EQ(store_installer_address(item), "index.html?view=installer&storeItem=" + text::percent_encode(serialize_store_item(item)));

    auto back = JsonRead<StoreItem>::read(Json::parse(serialize_store_item(item)));
    ASSERT_TRUE(back.ok()) << back.error().message();
    EXPECT_EQ(back.value(), item);
}

TEST(InstallerWindow, HeightFollowsTheSettingExactly)
{
    EXPECT_EQ(installer_window_height("adaptive"), 599);
    EXPECT_EQ(installer_window_height("Adaptive"), 565);
    // The match is exact: another case or a trailing space falls back to 565.
    EXPECT_EQ(installer_window_height("adaptive "), 565);
    EXPECT_EQ(installer_window_height("standard"), 565);
}

TEST(InstallerWindow, CreateThenSecondRequestOnlyShowsAndFocuses)
{
    WindowFixture t;
    // Stored before opening, because the height is chosen when the window is created.
    ASSERT_TRUE(library::modify(t.app, [](library::LibraryData& lib) {
        lib.settings.installer_theme = "adaptive";
        return Status {};
    }).ok());
    ASSERT_TRUE(open_installer_window(t.app, "/p/a b.vdpkg", "", t.gated).ok());
    ASSERT_EQ(t.windows.specs.size(), 1u);
    const WindowSpec& spec = t.windows.specs[0];
    EXPECT_EQ(spec.label, "installer");
    EXPECT_EQ(spec.title, "Vendelo");
    EXPECT_EQ(spec.width, 720);
    EXPECT_EQ(spec.height, 599);
    EXPECT_EQ(spec.address, "index.html?view=installer&vdpkg=%2Fp%2Fa%20b.vdpkg&cover=");
    ASSERT_TRUE(installer_window_ready(t.app).ok());
    // The fallback, let go only now, finds the page ready and does nothing more.
    t.fallback_gate.open();
    t.app.tasks().wait_idle();
    EXPECT_EQ(t.windows.taken(), (std::vector<std::string> { "open installer", "size? installer", "size 1440x1130 installer", "show installer", "focus installer" }));

    // Neither request, store item or package, creates a second window.
    ASSERT_TRUE(open_store_installer_window(t.app, sample_item(), t.gated).ok());
    ASSERT_TRUE(open_installer_window(t.app, "/other.vdpkg", "c", t.gated).ok());
    EXPECT_EQ(t.windows.specs.size(), 1u);
    EXPECT_EQ(t.windows.taken(),
        (std::vector<std::string> { "show installer", "focus installer", "show installer", "focus installer" }));
}

TEST(InstallerWindow, ShownEvenWhenThePageNeverReportsReady)
{
    WindowFixture t;
    ASSERT_TRUE(open_store_installer_window(t.app, sample_item(), t.at_once).ok());
    EXPECT_EQ(t.windows.specs.at(0).height, 565);
    t.app.tasks().wait_idle();
    // No size calls here: only the ready report reads the size and writes it back.
    EXPECT_EQ(t.windows.taken(), (std::vector<std::string> { "open installer", "show installer", "focus installer" }));
}

TEST(InstallerWindow, ReadyWithoutAWindowDoesNothing)
{
    WindowFixture t;
    EXPECT_TRUE(installer_window_ready(t.app).ok());
    EXPECT_TRUE(t.windows.taken().empty());
}

TEST(InstallerWindow, LibraryLoadFailureOpensNoWindow)
{
    // Declared before the App so that it outlives it. The empty services make the library load
    // fail before any window is opened.
    FakeWindows windows;
    App app(platform::Services {});
    app.set_window_host(&windows);
    auto status = open_installer_window(app, "/p.vdpkg", "");
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().message(), "unknown path");
    EXPECT_TRUE(windows.specs.empty());

    App headless(platform::Services {});
    // With the same empty services but no host, the missing host is reported instead of the
    // library failure.
    EXPECT_EQ(open_installer_window(headless, "/p.vdpkg", "").error().message(), App::no_window_error().message());
}
