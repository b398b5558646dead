// g++ 12 reports a false -Wrestrict inside std::string concatenation (GCC bug 105329).
#pragma GCC diagnostic ignored "-Wrestrict"

#include "app/dialog_answers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

namespace vendelo {
namespace {

namespace fs = std::filesystem;

// Gives each test its own randomly named folder, so parallel runs do not share an answers file or
// the ".calls" record beside it.
class DialogAnswers : public testing::Test {
protected:
    void SetUp() override
    {
        root = fs::temp_directory_path() / ("vendelo-answers-" + std::to_string(std::random_device {}()));
        fs::create_directories(root);
        answers = (root / "answers.json").string();
    }
    void TearDown() override { fs::remove_all(root); }

    // Replaces the whole file. The temporary stream closes at the end of the statement, so the
    // text is on disk before the next call reads it.
    void write(const std::string& text) { std::ofstream(answers) << text; }
    // Parses the record that take_dialog_answer keeps next to the answers, so call it only after
    // at least one answer was taken.
    Json calls() const
    {
        std::ifstream in(answers + ".calls");
        return Json::parse(in);
    }

    fs::path root;
    std::string answers;
};

TEST_F(DialogAnswers, EachCallTakesTheNextAnswerAndIsRecorded)
{
    // Covers the three answer shapes: one path, null and a list of paths. The null in the middle
    // uses up a turn like the others, so the third call must get the list.
    write(R"(["/w/tool", null, ["/w/a", "/w/b"]])");
    Json add_program = { { "title", "Select .exe file" }, { "filters", { { { "name", "Executable" }, { "extensions", { "exe" } } } } } };
    Json folder = { { "directory", true }, { "defaultPath", "/w" } };
    Json save = { { "defaultPath", "/w/out.vdbox" } };

    struct Case {
        bool save;
        Json options;
        Json want;
    } cases[] = {
        { false, add_program, "/w/tool" },
        { false, folder, nullptr },
        { true, save, Json::array({ "/w/a", "/w/b" }) },
    };
    for (const auto& c : cases) {
        auto got = take_dialog_answer(answers, c.save, c.options);
        ASSERT_TRUE(got.ok()) << got.error().message();
        EXPECT_EQ(got.value(), c.want);
    }
    Json recorded = calls();
    // An assertion, not an expectation, because the loop below indexes three entries.
    ASSERT_EQ(recorded.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(recorded[i]["save"], cases[i].save) << i;
        EXPECT_EQ(recorded[i]["options"], cases[i].options) << i;
        EXPECT_EQ(recorded[i]["answer"], cases[i].want) << i;
    }

    // Used up: a clear error, and the failed call is not recorded as answered.
    auto after = take_dialog_answer(answers, false, Json::object());
    ASSERT_FALSE(after.ok());
    EXPECT_EQ(after.error().message(), "no dialog answer left in " + answers + ": it holds 3 and this is call 4");
    // Still 3 after the fourth call, which shows that running out leaves the record unchanged.
    EXPECT_EQ(calls().size(), 3u);
}

// The position must survive a rewrite of the answers: the second call gets "/w/two", not "/w/one"
// again, although the file was replaced in between.
TEST_F(DialogAnswers, AnswersAddedLaterAreTakenInTurn)
{
    // A test may write the list again with more answers between dialogs.
    write(R"(["/w/one"])");
    ASSERT_EQ(take_dialog_answer(answers, false, Json::object()).value(), "/w/one");
    write(R"(["/w/one", "/w/two"])");
    auto second = take_dialog_answer(answers, false, Json::object());
    ASSERT_TRUE(second.ok()) << second.error().message();
    EXPECT_EQ(second.value(), "/w/two");
}

// Each row pairs a file's text with the exact message expected. Entries are numbered from 1 in the
// messages, so the sole entry of "[42]" is answer 1.
TEST_F(DialogAnswers, UnusableFilesAreRefused)
{
    struct Case {
        const char* text; // nullptr: no file
        std::string error;
    } cases[] = {
        { nullptr, "cannot read the dialog answers " + answers },
        { "[\"/w/a\",", "the dialog answers in " + answers + " are not a JSON list" },
        { "{\"answers\": []}", "the dialog answers in " + answers + " are not a JSON list" },
        { "[42]", "dialog answer 1 in " + answers + " is not a path, a list of paths or null" },
        { "[[\"/w/a\", 1]]", "dialog answer 1 in " + answers + " is not a path, a list of paths or null" },
        { "[]", "no dialog answer left in " + answers + ": it holds 0 and this is call 1" },
    };
    for (const auto& c : cases) {
        // Clears the previous row's file so that the nullptr row really has none; removing a file
        // that does not exist is not an error.
        fs::remove(answers);
        if (c.text)
            write(c.text);
        auto got = take_dialog_answer(answers, false, Json::object());
        ASSERT_FALSE(got.ok()) << (c.text ? c.text : "(no file)");
        EXPECT_EQ(got.error().message(), c.error);
        // A refused call must not create the record. The last row relies on this too, since it
        // expects to be call 1 after five earlier failures.
        EXPECT_FALSE(fs::exists(answers + ".calls")) << (c.text ? c.text : "(no file)");
    }
}

} // namespace
} // namespace vendelo
