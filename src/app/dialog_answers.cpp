/*
 * Answers a file dialog from a prepared list and logs the call beside it. Each call reads both
 * files afresh and takes the log's length as its position in the list, so the position outlives
 * the process, and deleting the log starts again at the first answer. An entry that fails its
 * check is not logged, so the next call meets it again.
 */
#include "app/dialog_answers.h"

#include <fstream>
#include <iterator>
#include <optional>

namespace vendelo {

namespace {

std::optional<std::string> read_text(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool is_answer(const Json& entry)
{
    if (entry.is_null() || entry.is_string())
        return true;
    if (!entry.is_array())
        return false;
    for (const auto& path : entry)
        if (!path.is_string())
            return false;
    return true;
}

} // namespace

Result<Json> take_dialog_answer(const std::string& answers_path, bool save, const Json& options)
{
    auto text = read_text(answers_path);
    if (!text)
        return Error("cannot read the dialog answers " + answers_path);
    // With exceptions turned off, text that does not parse gives a discarded value, which is no
    // array, so one check covers both cases.
    Json answers = Json::parse(*text, nullptr, false);
    if (!answers.is_array())
        return Error("the dialog answers in " + answers_path + " are not a JSON list");
    std::string calls_path = answers_path + ".calls";
    Json calls = Json::array();
    if (auto recorded = read_text(calls_path)) {
        calls = Json::parse(*recorded, nullptr, false);
        if (!calls.is_array())
            return Error("the dialog calls in " + calls_path + " are not a JSON list");
    }
    // With two calls logged, `index` is 2 and picks the third entry; if the list holds only two,
    // the error says so and names call 3.
    std::size_t index = calls.size();
    if (index >= answers.size())
        return Error("no dialog answer left in " + answers_path + ": it holds " + std::to_string(answers.size())
            + " and this is call " + std::to_string(index + 1));
    const Json& answer = answers[index];
    if (!is_answer(answer))
        return Error("dialog answer " + std::to_string(index + 1) + " in " + answers_path
            + " is not a path, a list of paths or null");
    calls.push_back(Json { { "save", save }, { "options", options }, { "answer", answer } });
    std::ofstream out(calls_path, std::ios::binary | std::ios::trunc);
    out << calls.dump(2) << '\n';
    if (!out)
        return Error("cannot write the dialog calls " + calls_path);
    return answer;
}

} // namespace vendelo
