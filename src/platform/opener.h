// Hands a web address to the desktop's default browser (xdg-open, argv only).
// Only http and https addresses with a host are handed over.
#pragma once

#include "util/result.h"

#include <memory>
#include <string_view>

namespace vendelo::platform {

// Scheme http or https (any case), a host, and no white space or control characters.
bool is_web_address(std::string_view url);

// Starts the opener without waiting; "address not allowed: <url>" for other addresses,
// the system's text when the opener cannot be started.
Status open_web_address(std::string_view url);

// The desktop hand-offs modules use through the App, so tests can stand in.
class Opener {
public:
    virtual ~Opener() = default;
    virtual Status open_web_address(std::string_view url) = 0;
    virtual Status reveal_in_file_manager(std::string_view path) = 0; // see reveal.h
};

// open_web_address above and reveal_in_file_manager.
std::unique_ptr<Opener> make_desktop_opener();

} // namespace vendelo::platform
