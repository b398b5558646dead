// A raw TCP client for tests of servers whose exact bytes matter: connect to
// 127.0.0.1, send bytes as they are, read everything until the peer closes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vendelo::test {

struct RawExchange {
    bool connected = false;
    std::string received; // everything until the peer closed (or 10 s of silence)
};

// Sends `bytes`, then (when `close_after_send`) closes our side for writing.
RawExchange raw_exchange(std::uint16_t port, std::string_view bytes, bool close_after_send = false);

// Whether a connection to the port is refused now.
bool connection_refused(std::uint16_t port);

// "HTTP/1.1 200 OK\r\n...\r\n\r\n<body>" split at the blank line; nothing without one.
std::optional<std::pair<std::string, std::string>> split_head(const std::string& reply);

} // namespace vendelo::test
