/*
 * Writes the icon, the desktop entry and the default-handler line, in that order, each by
 * replacing the whole file. The icon comes first because its outcome decides the entry's Icon=
 * value, and its failure is tolerated. A failure of either later step is returned and ends the
 * registration. Running it again gives the same files, since the merge replaces our earlier line
 * instead of adding a second.
 */
#include "platform/scheme_registration.h"

#include "platform/atomic_file.h"
#include "platform/known_folders.h"

#include <fstream>
#include <optional>
#include <sstream>
#include <system_error>

namespace vendelo::platform {

namespace fs = std::filesystem;

namespace {

constexpr const char* desktop_file_name = "com.quorvane.vendelo.desktop";
constexpr const char* icon_file_name = "com.quorvane.vendelo.png";
constexpr const char* fallback_icon_name = "applications-games";
constexpr const char* mime_type = "x-scheme-handler/vendelo";

// Creates the missing parent folders first, so a fresh user account without them works too.
Status write_atomically(const fs::path& target, const std::string& text)
{
    std::error_code error;
    fs::create_directories(target.parent_path(), error);
    if (error)
        return Error(error.message());
    auto status = replace_file(target, text);
    if (!status.ok())
        return Error("cannot replace " + target.string()).caused_by(status.error().message());
    return {};
}

// Every line of `text` kept; in [Default Applications] our entry replaces an old one
// or is added; the group is created when missing.
std::string merge_mimeapps(const std::string& text, const std::string& entry)
{
    std::istringstream in(text);
    std::string line, out;
    bool in_group = false, seen_group = false, written = false;
    // Runs at the next group header and at the end of the text, so an entry not yet written lands
    // at the end of its group. `written` keeps it from being added twice.
    auto finish_group = [&] {
        if (in_group && !written) {
            out += entry + "\n";
            written = true;
        }
    };
    while (std::getline(in, line)) {
        if (!line.empty() && line.front() == '[') {
            finish_group();
            in_group = line == "[Default Applications]";
            seen_group = seen_group || in_group;
        } else if (in_group && line.rfind(std::string(mime_type) + "=", 0) == 0) {
            // The first line for our type is replaced where it stands; further ones are dropped,
            // also when the group appears a second time. The "=" keeps a longer type name with the
            // same beginning from matching.
            if (!written) {
                out += entry + "\n";
                written = true;
            }
            continue;
        }
        out += line + "\n";
    }
    finish_group();
    // Also the path for empty text: the result is then just the group header and our entry.
    if (!seen_group) {
        if (!out.empty() && out.back() != '\n')
            out += "\n";
        out += "[Default Applications]\n" + entry + "\n";
    }
    return out;
}

} // namespace

Result<std::string> desktop_exec_quote(const std::string& program)
{
    std::string quoted = "\"";
    for (char c : program) {
        if (c == '\n' || c == '\r' || c == '\0')
            return Error("the executable path holds a line break");
        // Inside the quotes: escape " ` $ \ for the Exec parser, then double every
        // backslash for the string value, and write % as %%.
        switch (c) {
        case '"': quoted += "\\\\\""; break;
        case '`': quoted += "\\\\`"; break;
        case '$': quoted += "\\\\$"; break;
        // One backslash becomes four: reading the string value halves them to two, and the Exec
        // parser halves those to one. A quote gets two backslashes, which leave \" for the Exec
        // parser.
        case '\\': quoted += "\\\\\\\\"; break;
        case '%': quoted += "%%"; break;
        default: quoted += c;
        }
    }
    return quoted + "\"";
}

Result<SchemeRegistration> default_scheme_registration(const fs::path& executable, std::string icon_png)
{
    auto data = xdg_home(XdgHome::data);
    auto config = xdg_home(XdgHome::config);
    if (!data || !config)
        return Error("unknown path");
    return SchemeRegistration { *data / "applications", *data / "icons" / "hicolor" / "32x32" / "apps", *config / "mimeapps.list",
        executable, std::move(icon_png) };
}

// Must name the same paths that register_url_scheme writes; the shared file name constants keep
// the two in step.
std::vector<fs::path> scheme_registration_files(const SchemeRegistration& registration)
{
    return { registration.applications_dir / desktop_file_name, registration.icons_dir / icon_file_name,
        registration.mimeapps_file };
}

Status register_url_scheme(const SchemeRegistration& registration)
{
    auto exec = TRY(desktop_exec_quote(registration.executable.string()));
    std::string icon = fallback_icon_name;
    auto icon_file = registration.icons_dir / icon_file_name;
    // A line break in the path would split the Icon= line, so such a path keeps the theme icon and
    // no icon file is written.
    bool plain = icon_file.string().find_first_of("\n\r") == std::string::npos;
    if (plain && !registration.icon_png.empty() && write_atomically(icon_file, registration.icon_png).ok()) {
        icon.clear();
        // Icon= is a string value, where a backslash starts an escape, so each one in the path is
        // doubled.
        for (char c : icon_file.string())
            icon += c == '\\' ? std::string("\\\\") : std::string(1, c);
    }
    std::string entry = "[Desktop Entry]\n"
                        "Type=Application\n"
                        "Name=Vendelo\n"
                        "Exec="
        + exec + " %u\n"
                 "Icon="
        + icon + "\n"
                 "MimeType="
        + mime_type + ";\n"
                      "NoDisplay=true\n"
                      "Terminal=false\n";
    // Written before mimeapps.list, so that a failure here does not leave the default handler
    // pointing at an entry this call could not write.
    TRY_STATUS(write_atomically(registration.applications_dir / desktop_file_name, entry));

    std::string existing;
    // A missing file leaves `existing` empty, which the merge accepts.
    if (std::ifstream in(registration.mimeapps_file, std::ios::binary); in) {
        std::ostringstream buffer;
        buffer << in.rdbuf();
        existing = buffer.str();
    }
    return write_atomically(registration.mimeapps_file, merge_mimeapps(existing, std::string(mime_type) + "=" + desktop_file_name));
}

} // namespace vendelo::platform
