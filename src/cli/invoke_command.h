// vendelo-cli invoke COMMAND [JSON-ARGS]: one command of the page's table, headless.
#pragma once

#include <string>
#include <vector>

namespace vendelo::cli {

int run_invoke_command(const std::vector<std::string>& args);

} // namespace vendelo::cli
