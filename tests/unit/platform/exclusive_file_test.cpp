// Private temporaries and reads by descriptor: nothing here may block or spin on an odd path.
#include "platform/exclusive_file.h"
#include "support/temp_env.h"
#include "support/within_deadline.h"

#include <gtest/gtest.h>

namespace vendelo::platform {
namespace {

namespace fs = std::filesystem;
using test::TempEnv;

// A folder path holding a NUL reaches the system cut short, naming a folder that exists:
// every name then seems taken, and the retries once ran for ever.
TEST(ExclusiveFile, TemporaryNamesAreTriedABoundedNumberOfTimes)
{
    TempEnv env;
    fs::create_directories(env.root() / "out");
    std::string cut = (env.root() / "out").string() + std::string(1, '\0') + "x";
    auto made = test::within_deadline([cut] { return File::create_temporary(cut, "box.vdbox"); });
    ASSERT_TRUE(made.has_value()) << "create_temporary did not return";
    ASSERT_FALSE(made->ok());
    EXPECT_EQ(made->error().message(), "no free temporary name in " + cut + " after 100 tries");

    auto file = File::create_temporary(env.root() / "out", "box.vdbox");
    ASSERT_TRUE(file.ok()) << file.error().message();
    EXPECT_EQ(file->path().parent_path(), env.root() / "out");
}

} // namespace
} // namespace vendelo::platform
