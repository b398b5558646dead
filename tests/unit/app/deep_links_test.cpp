/*
 * Checks how links and tray actions reach the app, using tables of inputs and a new Fixture for
 * each case so that no recorded call carries over. The handlers act on the App, which passes
 * window calls to RecordingWindows and events to RecordingEvents, and the tests compare the
 * recorded strings. Link parsing from arguments is tested directly, without an App.
 */
#include "app/deep_links.h"

#include "fakes.h"

#include <gtest/gtest.h>

namespace vendelo {
namespace {

using testing::RecordingEvents;
using testing::RecordingWindows;

struct Fixture {
    Fixture()
        : app(platform::Services {}), events(std::make_shared<RecordingEvents>())
    {
        app.set_window_host(&windows);
        app.set_event_sink(events);
    }
    App app;
    RecordingWindows windows;
    // Shared with the app as its sink, so the tests read the same list that the app's emits fill.
    std::shared_ptr<RecordingEvents> events;
};

// The fake's show() returns an error, so finding the focus entry after it also proves that a
// failed show does not stop the sequence.
const std::vector<std::string> forward = { "show main", "focus main" };

TEST(DeepLinks, StartUpLinkNeedsExactlyOneVendeloUrl)
{
    struct Case {
        std::vector<std::string> argv;
        std::optional<std::string> link;
    } cases[] = {
        { { "vendelo", "vendelo://uninstall/abc" }, "vendelo://uninstall/abc" },
        { { "vendelo", "VENDELO://X" }, "vendelo://X" },
        { { "vendelo", "vendelo://uninstall/abc", "x" }, std::nullopt },
        { { "vendelo", "https://a" }, std::nullopt },
        { { "vendelo", "vendelo://a b/" }, std::nullopt },
        { { "vendelo", "not a url" }, std::nullopt },
        { { "vendelo" }, std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ(link_from_arguments(c.argv), c.link) << c.argv.size();
}

TEST(DeepLinks, SecondInstance)
{
    struct Case {
        std::vector<std::string> argv;
        std::vector<std::string> events;
    } cases[] = {
        { { "vendelo", "VENDELO://x" }, { "deep-link \"vendelo://x\"" } },
        { { "vendelo" }, {} },
        { { "vendelo", "vendelo://x", "more" }, {} },
        { { "vendelo", "--uninstall-self" }, {} },
    };
    for (const auto& c : cases) {
        Fixture f;
        on_second_instance(f.app, c.argv);
        EXPECT_EQ(f.events->events, c.events);
        // Shown and focused in every case; never queued.
        ASSERT_GE(f.windows.calls.size(), 2u);
        // Only the last two calls are compared, and the size check above keeps end() - 2 inside
        // the vector.
        EXPECT_EQ(std::vector<std::string>(f.windows.calls.end() - 2, f.windows.calls.end()), forward);
        EXPECT_TRUE(f.app.pending_links().take().empty());
    }
}

TEST(DeepLinks, NewLinkNotifications)
{
    struct Case {
        Json payload;
        std::vector<std::string> events;
        bool shown;
    } cases[] = {
        { Json::array({ "vendelo://a", "VENDELO://b" }), { "deep-link \"vendelo://a\"", "deep-link \"vendelo://b\"" }, true },
        { Json::array(), {}, true },
        { Json("not json"), {}, false },
        { Json::array({ "vendelo://a", 5 }), {}, false },
        { Json::array({ "no url" }), {}, false },
    };
    for (const auto& c : cases) {
        Fixture f;
        on_deep_link_urls(f.app, c.payload);
        EXPECT_EQ(f.events->events, c.events) << c.payload.dump();
        EXPECT_EQ(f.windows.calls, c.shown ? forward : std::vector<std::string> {}) << c.payload.dump();
    }
}

// A closed main window suppresses the show and focus calls, but the link must still arrive as one
// event.
TEST(DeepLinks, MissingMainWindowIsLeftAlone)
{
    Fixture f;
    f.windows.main_open = false;
    on_second_instance(f.app, { "vendelo", "vendelo://x" });
    EXPECT_TRUE(f.windows.calls.empty());
    EXPECT_EQ(f.events->events.size(), 1u);
}

// Button and state alone do not decide: the last four rows keep left and up and change only the
// kind, and none of them may touch the window.
TEST(Tray, OnlyALeftReleaseBringsMainForward)
{
    using Kind = TrayIconEvent::Kind;
    struct Case {
        TrayIconEvent event;
        bool forward;
    } cases[] = {
        { { Kind::click, TrayButton::left, TrayButtonState::up }, true },
        { { Kind::click, TrayButton::left, TrayButtonState::down }, false },
        { { Kind::click, TrayButton::right, TrayButtonState::up }, false },
        { { Kind::click, TrayButton::middle, TrayButtonState::up }, false },
        { { Kind::double_click, TrayButton::left, TrayButtonState::up }, false },
        { { Kind::enter, TrayButton::left, TrayButtonState::up }, false },
        { { Kind::move, TrayButton::left, TrayButtonState::up }, false },
        { { Kind::leave, TrayButton::left, TrayButtonState::up }, false },
    };
    for (const auto& c : cases) {
        Fixture f;
        on_tray_icon_event(f.app, c.event);
        EXPECT_EQ(f.windows.calls, c.forward ? forward : std::vector<std::string> {});
    }
}

// Ids match by exact case, so "Quit" does nothing while "quit" requests exit code 0.
TEST(Tray, Menu)
{
    struct Case {
        const char* id;
        std::vector<std::string> calls;
    } cases[] = {
        { "show", forward },
        { "quit", { "exit 0" } },
        { "x", {} },
        { "Quit", {} },
    };
    for (const auto& c : cases) {
        Fixture f;
        on_tray_menu_event(f.app, c.id);
        EXPECT_EQ(f.windows.calls, c.calls) << c.id;
    }
}

} // namespace
} // namespace vendelo
