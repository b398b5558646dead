/*
 * Runs scripts through the powershell executable in the test environment's bin folder and checks
 * what it was given and how its end is reported. That executable records its arguments and exits
 * with PS_EXIT; the later tests replace or remove it to reach the other failures.
 */
#include "platform/powershell.h"
#include "../installer/test_env.h"

#include <gtest/gtest.h>

using namespace vendelo;
using vendelo::test_support::TestEnv;

TEST(FormatExitCode, DecimalOrHexWhenTheHighBitIsSet)
{
    EXPECT_EQ(platform::format_exit_code(0), "0");
    EXPECT_EQ(platform::format_exit_code(1), "1");
    // The largest value without the high bit stays decimal; one more switches to lowercase hex.
    EXPECT_EQ(platform::format_exit_code(0x7FFFFFFF), "2147483647");
    EXPECT_EQ(platform::format_exit_code(0x80000000), "0x80000000");
    EXPECT_EQ(platform::format_exit_code(0xC0000005), "0xc0000005");
}

TEST(RunPowershell, PassesTheScriptAsOneArgumentAndMapsTheExitCode)
{
    TestEnv env;
    struct Case {
        const char* exit_code;
        std::string error;
    };
    const Case cases[] = { { "0", "" }, { "1", "script exited with status exit code: 1" },
        { "3", "script exited with status exit code: 3" } };
    // Quotes, a newline, $ and * would show any splitting or shell expansion on the way, since the
    // recorded argument must equal this text.
    const std::string script = "Write-Host 'a b'; $x=\"$(1)\"\n`n; echo \"quoted\" * ?";
    for (const auto& c : cases) {
        // Without this the count of one call below could include an earlier case.
        std::filesystem::remove(env.record);
        setenv("PS_EXIT", c.exit_code, 1);
        auto status = platform::run_powershell(script);
        if (c.error.empty())
            EXPECT_TRUE(status.ok()) << status.error().message();
        else
            EXPECT_EQ(status.error().message(), c.error);
        auto calls = env.powershell_calls();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0], (std::vector<std::string> { "-NoProfile", "-NonInteractive", "-Command", script }));
    }
}

TEST(RunPowershell, KilledBySignal)
{
    TestEnv env;
    TestEnv::write_executable(env.bin / "powershell", "#!/bin/sh\nkill -9 $$\n");
    auto status = platform::run_powershell("x");
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().message(), "script exited with status signal: 9");
}

TEST(RunPowershell, MissingProgram)
{
    TestEnv env;
    std::filesystem::remove(env.bin / "powershell");
    // With only this folder on PATH, a PowerShell installed on the machine cannot be found
    // instead.
    setenv("PATH", env.bin.c_str(), 1);
    auto status = platform::run_powershell("x");
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().message(), "failed to launch PowerShell");
}
