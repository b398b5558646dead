// Scripted answers for the file dialogs, for the real-window tests: a native chooser cannot
// be driven reliably from outside, so under automation the shell can take its answers from
// a file instead. Plain files, no GTK.
#pragma once

#include "util/json.h"
#include "util/result.h"

#include <string>

namespace vendelo {

// The next answer of the JSON list in `answers_path`: each entry a path, a list of paths,
// or null (cancelled). The calls so far are kept in `<answers_path>.calls` as a list of
// {save, options, answer}; their count says which entry is next, and this call is added
// to it, so a test can check what each dialog was asked to show. Fails when the file
// cannot be read, is not such a list, or has no answer left.
Result<Json> take_dialog_answer(const std::string& answers_path, bool save, const Json& options);

} // namespace vendelo
