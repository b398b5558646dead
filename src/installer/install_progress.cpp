/*
 * Builds one payload shape for all three events and hands it to App::emit; a step and an error
 * both leave done false, and only the end sets it.
 */
#include "installer/install_progress.h"

#include <charconv>

namespace vendelo::installer {

namespace {

constexpr const char* progress_event = "install-progress";

} // namespace

Json serialize_install_progress(std::string_view step, float pct, std::string_view message, bool done,
    const std::optional<std::string>& error, const std::optional<std::string>& id)
{
    // The shortest text of the 32-bit value, carried as the double it reads back as, so
    // the JSON writer prints that same text.
    char buffer[32];
    // A plain cast of 0.1f to double would print as 0.10000000149011612; going through the text
    // "0.1" gives the double that prints as 0.1.
    auto result = std::to_chars(buffer, buffer + sizeof buffer, pct);
    double shortest = 0;
    std::from_chars(buffer, result.ptr, shortest);

    Json payload = Json::object();
    payload["step"] = step;
    payload["pct"] = shortest;
    payload["message"] = message;
    payload["done"] = done;
    // The error and id keys are present even when unset, as null, so the payload keeps one shape.
    payload["error"] = error ? Json(*error) : Json(nullptr);
    payload["id"] = id ? Json(*id) : Json(nullptr);
    return payload;
}

void emit_install_progress(App& app, const std::optional<std::string>& id, std::string_view step, float pct, std::string_view message)
{
    app.emit(progress_event, serialize_install_progress(step, pct, message, false, std::nullopt, id));
}

void emit_install_error(App& app, const std::optional<std::string>& id, const std::string& text)
{
    // A failure is told by a non-null error, not by done, which stays false here.
    app.emit(progress_event, serialize_install_progress("error", 0.0f, "", false, text, id));
}

void emit_install_done(App& app, const std::string& id)
{
    app.emit(progress_event, serialize_install_progress("done", 1.0f, "", true, std::nullopt, id));
}

} // namespace vendelo::installer
