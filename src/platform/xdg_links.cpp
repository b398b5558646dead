/*
 * Builds desktop entries, the text files from which Linux menus and desktops start programs, and
 * writes, removes and locates them. desktop_entry_text checks and escapes the values, XdgLinks
 * picks the folders, and write_entry_file puts the finished text on disk. The entry's name is also
 * its file name, so removal and lookup find an entry only under the same safe_name that created
 * it. Callers get the class through make_xdg_links, as a plain ShellLinks.
 */
#include "platform/atomic_file.h"
#include "platform/known_folders.h"
#include "platform/shell_links.h"

#include <system_error>

namespace vendelo::platform {

namespace fs = std::filesystem;

namespace {

std::optional<fs::path> applications_dir()
{
    if (auto data = xdg_home(XdgHome::data))
        return *data / "applications";
    return std::nullopt;
}

constexpr const char* maker_folder = "Quorvane";

bool has_control_character(const std::string& s)
{
    // Read as unsigned because a signed char would make UTF-8 bytes from 0x80 up negative, thus
    // below 0x20, and names with accented letters would be refused.
    for (unsigned char c : s) {
        if (c < 0x20 || c == 0x7F)
            return true;
    }
    return false;
}

// The string escapes of a key file value; a leading space must be \s to survive.
std::string escape_string_value(const std::string& s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        // A space matters only in first place: " a b\c" becomes "\sa b\\c", with the inner space
        // left alone.
        if (c == '\\')
            out += "\\\\";
        else if (c == ' ' && i == 0)
            out += "\\s";
        else
            out += c;
    }
    return out;
}

// One Exec argument: always quoted; inside the quotes ", `, $ and \ are backslash-escaped;
// % is doubled as field codes demand.
std::string quote_exec_argument(const std::string& arg)
{
    std::string out = "\"";
    for (char c : arg) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            out += '\\';
        // The doubling is separate from the backslash cases: 50% becomes 50%%, while $5 becomes
        // \$5.
        if (c == '%')
            out += '%';
        out += c;
    }
    out += '"';
    return out;
}

// Launchers trust entry files that are executable, as file managers make them.
Status write_entry_file(const fs::path& path, const std::string& text)
{
    auto status = replace_file(path, text, { .temp = {}, .mode = 0755 });
    if (!status.ok())
        return Error("cannot create " + path.string()).caused_by(status.error().message());
    return {};
}

class XdgLinks final : public ShellLinks {
public:
    Status create_shortcuts(const std::string& safe_name, const std::string& target, bool desktop,
        bool start_menu) override
    {
        // Built before any folder is touched, so a refused value leaves neither shortcut behind.
        auto text = desktop_entry_text(safe_name, target, std::nullopt, std::nullopt);
        if (!text.ok())
            return text.release_error();
        // Both places are tried even when the first one fails, and a start menu failure replaces a
        // desktop one. With both flags false nothing is written and the result is a success.
        Status result;
        if (desktop) {
            auto dir = desktop_folder();
            std::error_code ec;
            // The desktop folder has to exist already, whereas the start menu's folder is created
            // on demand.
            if (!dir || !fs::is_directory(*dir, ec)) {
                result = Error("no desktop folder");
            } else {
                auto status = write_entry_file(*dir / (safe_name + ".desktop"), *text);
                if (!status.ok())
                    result = status;
            }
        }
        if (start_menu) {
            auto dir = applications_dir();
            if (!dir) {
                result = Error("no applications folder");
            } else {
                std::error_code ec;
                fs::create_directories(*dir / maker_folder, ec);
                auto status = write_entry_file(*dir / maker_folder / (safe_name + ".desktop"), *text);
                if (!status.ok())
                    result = status;
            }
        }
        return result;
    }

    Status write_uninstall_shortcut(const std::string& folder, const std::string& safe_name,
        const std::string& launcher, const std::string& link) override
    {
        std::string title = "Uninstall " + safe_name;
        // The title serves as entry name, comment and file name, and the link is passed to the
        // launcher as its single argument.
        auto text = desktop_entry_text(title, launcher, link, title);
        if (!text.ok())
            return text.release_error();
        return write_entry_file(fs::path(folder) / (title + ".desktop"), *text);
    }

    Status remove_shortcuts(const std::string& safe_name) override
    {
        std::string file = safe_name + ".desktop";
        // Removal is best effort: a file that is not there is no error to fs::remove, and a
        // failure in one place does not keep the others from being tried.
        std::error_code ec;
        if (auto dir = desktop_folder())
            fs::remove(*dir / file, ec);
        if (auto apps = applications_dir()) {
            fs::remove(*apps / maker_folder / file, ec);
            fs::remove(*apps / file, ec);
            fs::path maker = *apps / maker_folder;
            // The folder is shared by all entries made here, so it goes only once the last one has
            // left it.
            if (fs::is_directory(maker, ec) && fs::is_empty(maker, ec))
                fs::remove(maker, ec);
        }
        return {};
    }

    std::vector<fs::path> shortcut_folders() const override
    {
        std::vector<fs::path> folders;
        if (auto dir = desktop_folder())
            folders.push_back(*dir);
        if (auto apps = applications_dir()) {
            // The applications folder itself is listed too, since remove_shortcuts looks for
            // entries there as well as in the subfolder.
            folders.push_back(*apps);
            folders.push_back(*apps / maker_folder);
        }
        return folders;
    }

    std::optional<fs::path> start_menu_shortcut_path(const std::string& safe_name) const override
    {
        auto apps = applications_dir();
        if (!apps)
            return std::nullopt;
        return *apps / maker_folder / (safe_name + ".desktop");
    }
};

} // namespace

Result<std::string> desktop_entry_text(const std::string& name, const std::string& program,
    const std::optional<std::string>& argument, const std::optional<std::string>& comment)
{
    // A line break in a value would end its line, and the rest would be read as a key of its own.
    if (has_control_character(name) || has_control_character(program)
        || (argument && has_control_character(*argument)) || (comment && has_control_character(*comment)))
        return Error("a shortcut value holds a control character");
    std::string exec;
    // GLib's loader looks the program up before field codes are undone, so a "%" in it
    // (written "%%") hides the program and GLib-based menus drop the entry. The shell
    // then starts the program instead; it reads the path after "%%" became "%".
    if (program.find('%') != std::string::npos)
        exec = quote_exec_argument("/bin/sh") + ' ' + quote_exec_argument("-c") + ' '
            + quote_exec_argument("exec \"$0\" \"$@\"") + ' ';
    // After -c and its script, sh takes the next word as $0 and the following ones as $@, so the
    // program has to come directly here and its argument after it.
    exec += quote_exec_argument(program);
    if (argument) {
        exec += ' ';
        exec += quote_exec_argument(*argument);
    }
    std::string text = "[Desktop Entry]\nType=Application\n";
    auto line = [&text](std::string_view key, const std::string& value) {
        text += key;
        text += '=';
        text += escape_string_value(value);
        text += '\n';
    };
    line("Name", name);
    if (comment)
        line("Comment", *comment);
    // Exec values are escaped twice, first as quoted arguments and then as a key file string. The
    // program a\b is "a\\b" after quoting and "a\\\\b" in the file, and a reader undoes the layers
    // in reverse.
    line("Exec", exec);
    text += "Terminal=false\n";
    return text;
}

std::unique_ptr<ShellLinks> make_xdg_links()
{
    return std::make_unique<XdgLinks>();
}

} // namespace vendelo::platform
