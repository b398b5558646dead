/*
 * Checks that an address is a web address with a host and starts xdg-open on it as a detached
 * process. DesktopOpener puts this and the file manager hand-off behind the Opener interface. Its
 * methods name the namespace explicitly, as the bare names would call the methods themselves.
 */
#include "platform/opener.h"

#include "platform/process.h"
#include "platform/reveal.h"
#include "util/text.h"

#include <string>

namespace vendelo::platform {

bool is_web_address(std::string_view url)
{
    for (unsigned char c : url) {
        if (c <= 0x20 || c == 0x7f)
            return false;
    }
    size_t colon = url.find(':');
    if (colon == std::string_view::npos)
        return false;
    std::string scheme = text::to_ascii_lower(url.substr(0, colon));
    if (scheme != "http" && scheme != "https")
        return false;
    std::string_view rest = url.substr(colon + 1);
    if (rest.substr(0, 2) != "//")
        return false;
    rest.remove_prefix(2);
    // The authority ends at the first slash, question mark or hash; with none of them it runs to
    // the end of the address.
    size_t end = rest.find_first_of("/?#");
    std::string_view authority = rest.substr(0, end);
    size_t at = authority.rfind('@');
    std::string_view host = at == std::string_view::npos ? authority : authority.substr(at + 1);
    return !host.empty() && host[0] != ':';
}

Status open_web_address(std::string_view url)
{
    if (!is_web_address(url))
        return Error("address not allowed: " + std::string(url));
    SpawnOptions options;
    options.program = "xdg-open";
    options.search_path = true;
    options.args = { std::string(url) };
    auto started = spawn_detached(options);
    // Only a failure to start is reported; how xdg-open fares afterwards is not known here.
    if (!started.ok())
        return started.release_error();
    return {};
}

namespace {

class DesktopOpener final : public Opener {
public:
    Status open_web_address(std::string_view url) override { return platform::open_web_address(url); }
    Status reveal_in_file_manager(std::string_view path) override { return platform::reveal_in_file_manager(path); }
};

} // namespace

std::unique_ptr<Opener> make_desktop_opener() { return std::make_unique<DesktopOpener>(); }

} // namespace vendelo::platform
