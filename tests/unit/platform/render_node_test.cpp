// A render node is told by its name in the DRM device folder.
#include "platform/render_node.h"
#include "support/temp_env.h"

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

namespace vendelo::platform {
namespace {

TEST(RenderNode, ToldByARenderNodeInTheFolder)
{
    struct Case {
        const char* label;
        std::vector<const char*> entries; // nullptr: the folder is missing
        bool has;
    };
    const Case cases[] = {
        { "no folder", { nullptr }, false },
        { "empty folder", {}, false },
        { "display card only", { "card0" }, false },
        { "a bare prefix", { "renderD" }, false },
        { "a render node", { "card0", "renderD128" }, true },
    };
    for (const auto& c : cases) {
        test::TempEnv env;
        auto folder = env.root() / "dri";
        if (c.entries.empty() || c.entries[0]) {
            std::filesystem::create_directory(folder);
            for (const char* entry : c.entries)
                std::ofstream(folder / entry).put('\0');
        }
        EXPECT_EQ(has_render_node(folder), c.has) << c.label;
    }
}

} // namespace
} // namespace vendelo::platform
