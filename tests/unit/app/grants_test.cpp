/*
 * Checks two permission rules: which window label may run which operation, and which addresses the
 * opener takes. Both tests are tables with no fixture or shared state. The grants table puts each
 * operation under one expected answer per window and then asks again with labels that hold
 * nothing, so an operation added to a group is checked against five labels.
 */
#include "app/grants.h"

#include <gtest/gtest.h>

#include <vector>

namespace vendelo {
namespace {

// The operations grouped by who holds them, as the configuration sums them up: window
// `installer` may use events, images, paths, web-view queries, the three dialogs, and
// closing and dragging its own window; `main` all that and more; some neither. Every
// other label (also one differing only in case) holds no grant at all.
TEST(Grants, AsTheConfigurationGrantsThem)
{
    // The two flags are the answers expected for each operation in ops; who is only text for the
    // failure message. The last group also holds near misses: "plugin:menu|" without a name,
    // "plugin:menus|new", and "plugin:app|name " with a trailing space, which would pass if spaces
    // were trimmed before the comparison.
    struct Group {
        const char* who;
        bool main;
        bool installer;
        std::vector<const char*> ops;
    } groups[] = {
        { "both", true, true,
            { "plugin:event|emit", "plugin:event|emit_to", "plugin:image|new", "plugin:image|from_bytes", "plugin:image|from_path",
                "plugin:image|rgba", "plugin:image|size", "plugin:path|resolve_directory", "plugin:path|resolve", "plugin:path|normalize",
                "plugin:path|join", "plugin:path|dirname", "plugin:path|extname", "plugin:path|basename", "plugin:path|is_absolute",
                "plugin:webview|get_all_webviews", "plugin:webview|webview_position", "plugin:webview|webview_size",
                "plugin:webview|toggle_devtools", "plugin:dialog|message", "plugin:dialog|open", "plugin:dialog|save",
                "plugin:window|close", "plugin:window|start_dragging" } },
        { "main only", true, false,
            { "plugin:app|name", "plugin:app|identifier", "plugin:app|version", "plugin:app|shell_version", "plugin:menu|new",
                "plugin:menu|append", "plugin:tray|new", "plugin:tray|set_tooltip", "plugin:resources|close",
                "plugin:webview|create_webview_window", "plugin:window|get_all_windows", "plugin:window|title", "plugin:window|theme",
                "plugin:window|scale_factor", "plugin:window|inner_position", "plugin:window|outer_position", "plugin:window|inner_size",
                "plugin:window|outer_size", "plugin:window|is_fullscreen", "plugin:window|is_minimized", "plugin:window|is_maximized",
                "plugin:window|is_focused", "plugin:window|is_decorated", "plugin:window|is_resizable", "plugin:window|is_maximizable",
                "plugin:window|is_minimizable", "plugin:window|is_closable", "plugin:window|is_visible", "plugin:window|current_monitor",
                "plugin:window|primary_monitor", "plugin:window|monitor_from_point", "plugin:window|available_monitors",
                "plugin:window|cursor_position", "plugin:window|minimize", "plugin:window|maximize", "plugin:window|unmaximize",
                "plugin:window|toggle_maximize", "plugin:fs|mkdir", "plugin:fs|exists", "plugin:fs|read_dir", "plugin:fs|read_file",
                "plugin:fs|read_text_file", "plugin:fs|read_text_file_lines", "plugin:opener|open_url", "plugin:opener|reveal_item_in_dir",
                "plugin:shell|open" } },
        { "neither", false, false,
            { "plugin:window|show", "plugin:window|set_focus", "plugin:window|set_size", "plugin:window|set_title",
                "plugin:window|set_fullscreen", "plugin:fs|write_file", "plugin:fs|remove", "plugin:fs|read", "plugin:opener|open_path",
                "plugin:shell|execute", "plugin:deep-link|get_current", "plugin:menu|", "plugin:menus|new", "plugin:app|name ",
                "get_library" } },
    };
    for (const auto& group : groups) {
        for (const char* op : group.ops) {
            EXPECT_EQ(operation_granted("main", op), group.main) << group.who << ": main " << op;
            EXPECT_EQ(operation_granted("installer", op), group.installer) << group.who << ": installer " << op;
            // These labels are tried against the operations of each group. For the first group,
            // which both real windows hold, a refusal can only come from the label.
            for (const char* label : { "other", "Main", "" })
                EXPECT_FALSE(operation_granted(label, op)) << label << " " << op;
        }
    }
    // Tells the shell's operations from other commands: "get_library" is not one, and the table
    // above expects no grant for it under any label either.
    EXPECT_TRUE(is_shell_operation("plugin:window|close"));
    EXPECT_FALSE(is_shell_operation("get_library"));
}

TEST(Grants, OpenerAddresses)
{
    // The scheme is compared as a whole and without regard to case: "HTTPS:" passes, "httpsx:"
    // does not, and ":https" has nothing before its colon. A space or a line break refuses an
    // address even when its scheme is allowed.
    struct Case {
        const char* address;
        bool taken;
    } cases[] = {
        { "https://example.com/a?b#c", true },
        { "http://example.com", true },
        { "HTTPS://example.com", true },
        { "mailto:someone@example.com?subject=Hi", true },
        { "tel:+1-555-0100", true },
        { "file:///etc/passwd", false },
        { "javascript:alert(1)", false },
        { "vendelo://install/x", false },
        { "ftp://example.com", false },
        { "httpsx://example.com", false },
        { "/home/user/file.txt", false },
        { "https://example.com/a b", false },
        { "https://example.com/\n", false },
        { ":https", false },
        { "", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(opener_takes(c.address), c.taken) << c.address;
}

} // namespace
} // namespace vendelo
