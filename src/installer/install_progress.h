// The "install-progress" event an installation reports its steps with: the payload and
// the three kinds of event (a step, the error, the end). Safe from any thread, as
// App::emit is.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/app.h"
#include "util/json.h"

namespace vendelo::installer {

// The "install-progress" payload, keys in order, the package's item id last (null when
// unknown); pct is written as the shortest text that reads back as the same 32-bit float.
Json serialize_install_progress(std::string_view step, float pct, std::string_view message, bool done,
    const std::optional<std::string>& error, const std::optional<std::string>& id = std::nullopt);

// Every payload names the package's item, so a window follows only its own install
// (an automatic update may run meanwhile); none before the manifest is read.
void emit_install_progress(App&, const std::optional<std::string>& id, std::string_view step, float pct,
    std::string_view message);
void emit_install_error(App&, const std::optional<std::string>& id, const std::string& text);
void emit_install_done(App&, const std::string& id);

} // namespace vendelo::installer
