/*
 * Turns the text and JSON a page sends into checked values, and results and events back into text
 * for the page. A message has to pass the token and origin checks before its command is looked at.
 * The readers of events and window requests then work on an arguments object, sharing text_arg for
 * lenient lookup and plain_name for the strict check of names. No state is kept between calls;
 * failures come back as an Error whose text says what was wrong.
 */
#include "app/shell_protocol.h"

namespace vendelo {

namespace {

bool ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool ascii_alnum(char c) { return ascii_alpha(c) || (c >= '0' && c <= '9'); }

} // namespace

// The prefix ends in a slash, which closes the host name: without it, an address whose host merely
// begins with "localhost" would match too.
bool is_app_page(std::string_view uri) { return uri.starts_with(app_prefix); }

bool navigation_stays(std::string_view uri) { return is_app_page(uri) || uri == "about:blank" || uri == "about:srcdoc"; }

std::string app_asset_key(std::string_view path)
{
    return path.empty() || path == "/" ? std::string("/index.html") : std::string(path);
}

Result<PageMessage> read_page_message(std::string_view text, std::string_view token, std::string_view page_uri)
{
    auto parsed = parse_json_keeping_duplicates(text);
    // Too deep a nesting is reported with the parser's own text; other parse failures leave
    // `given` null below and so read as an invalid token.
    if (!parsed.ok() && parsed.error().kind() == ErrorKind::too_deep)
        return Error("request refused: " + parsed.error().message());
    const Json* given = parsed.ok() ? json_member(parsed.value(), "token") : nullptr;
    if (!given || !given->is_string() || given->get_ref<const std::string&>() != token)
        return Error("request refused: invalid token");
    // The message carries no frame: only the top frame's relay can post it (bridge_script.h),
    // and the top-level page must be ours.
    if (!is_app_page(page_uri))
        return Error("request refused: page of another origin");
    const Json* cmd = json_member(parsed.value(), "cmd");
    if (!cmd || !cmd->is_string())
        return Error("request refused: malformed message");
    const Json* args = json_member(parsed.value(), "args");
    // A given args is passed on whatever its JSON type; the readers look members up one by one and
    // fall back when they are missing.
    return PageMessage { cmd->get<std::string>(), args ? *args : Json::object() };
}

std::string reply_text(const Result<Json>& result)
{
    Json envelope = result.ok() ? Json { { "ok", true }, { "value", result.value() } }
                                : Json { { "ok", false }, { "error", result.error().message() } };
    // With the replace handler, bytes that are not valid UTF-8 become U+FFFD; the default handler
    // would throw, and the page would get no reply.
    return envelope.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string script_literal(const Json& value) { return value.dump(-1, ' ', true, Json::error_handler_t::replace); }

std::string event_script(std::string_view name, const Json& payload)
{
    // The leading && makes the script do nothing in a page where window.vendelo is not set. Name
    // and payload both go in as JSON literals, so quotes inside them cannot end the call.
    return "window.vendelo&&window.vendelo.__emit(" + script_literal(Json(std::string(name))) + "," + script_literal(payload) + ")";
}

bool plain_name(std::string_view name)
{
    if (name.empty())
        return false;
    for (char c : name) {
        if (!ascii_alnum(c) && c != '-' && c != '/' && c != ':' && c != '_')
            return false;
    }
    return true;
}

std::string text_arg(const Json& args, const char* key)
{
    const Json* value = json_member(args, key);
    return value && value->is_string() ? value->get<std::string>() : std::string();
}

Result<PageEvent> read_page_event(const Json& args, bool to_one)
{
    PageEvent event;
    event.name = text_arg(args, "event");
    if (!plain_name(event.name))
        return Error("an event needs a name of letters, digits and - / : _");
    const Json* payload = json_member(args, "payload");
    event.payload = payload ? *payload : Json(nullptr);
    if (!to_one)
        return event;
    const Json* target = json_member(args, "target");
    // Both forms end at the same label: "main" is used as it is, {label: "main"} through its
    // member. A missing target stays null and is refused below.
    const Json* label = target && target->is_object() ? json_member(*target, "label") : target;
    if (!label || !label->is_string())
        return Error("emit_to needs a target window label");
    event.target = label->get<std::string>();
    return event;
}

Result<WindowSpec> read_window_request(const Json& args, const std::function<bool(const std::string&)>& taken)
{
    WindowSpec spec;
    spec.label = text_arg(args, "label");
    if (!plain_name(spec.label))
        return Error("a window needs a label of letters, digits and - / : _");
    if (taken(spec.label))
        return Error("a window labelled `" + spec.label + "` already exists");
    std::string url = text_arg(args, "url");
    if (url.empty())
        url = "index.html";
    auto end_of_path = url.find_first_of("?#");
    if (url.substr(0, end_of_path).find(':') != std::string::npos || url.starts_with("//"))
        return Error("a window shows only the app's own pages");
    // "/a.html" becomes "a.html", and "/" alone becomes an empty address.
    auto first = url.find_first_not_of('/');
    spec.address = first == std::string::npos ? std::string() : url.substr(first);
    // Fractions are cut off, so 800.9 gives 800; a value below 1, or one that is not a number,
    // gives the fallback.
    auto number = [&](const char* key, int fallback) {
        const Json* value = json_member(args, key);
        return value && value->is_number() && value->get<double>() >= 1 ? static_cast<int>(value->get<double>()) : fallback;
    };
    spec.title = text_arg(args, "title");
    if (spec.title.empty())
        spec.title = "Vendelo";
    spec.width = number("width", 800);
    spec.height = number("height", 600);
    return spec;
}

std::string extension_glob(std::string_view extension)
{
    if (extension == "*")
        return "*";
    std::string glob = "*.";
    for (char c : extension) {
        // ASCII cases differ in bit 0x20 alone, so setting and clearing it gives the pair; digits
        // are copied, so "mp4" becomes "*.[mM][pP]4".
        if (ascii_alpha(c))
            glob.append({ '[', static_cast<char>(c | 0x20), static_cast<char>(c & ~0x20), ']' });
        else
            glob += c;
    }
    return glob;
}

std::vector<FileFilter> file_filters(const Json& options)
{
    std::vector<FileFilter> filters;
    const Json* list = json_member(options, "filters");
    if (!list || !list->is_array())
        return filters;
    for (const auto& entry : *list) {
        const Json* name = json_member(entry, "name");
        const Json* extensions = json_member(entry, "extensions");
        if (!extensions || !extensions->is_array())
            continue;
        FileFilter filter { name && name->is_string() ? name->get<std::string>() : std::string(), {} };
        for (const auto& extension : *extensions) {
            if (!extension.is_string())
                continue;
            const auto& text = extension.get_ref<const std::string&>();
            filter.globs.push_back(extension_glob(text));
            if (text.size() == 3 && (text[0] | 0x20) == 'e' && (text[1] | 0x20) == 'x' && (text[2] | 0x20) == 'e')
                filter.programs = true;
        }
        // An entry whose list is empty, or holds no text, is still kept, with no globs.
        filters.push_back(std::move(filter));
    }
    return filters;
}

bool without_extension(std::string_view file_name)
{
    // The search starts at index 1, so the dot of ".profile" is passed over while the one in
    // "a.txt" is found.
    return file_name.size() < 2 || file_name.find('.', 1) == std::string_view::npos;
}

} // namespace vendelo
