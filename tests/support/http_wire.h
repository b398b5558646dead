// The socket and HTTP/1.1 pieces the test servers share: a listening socket on
// 127.0.0.1, whole writes, the request head and the raw query of a target.
#pragma once

#include "support/loopback_server.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

namespace vendelo::test {

// A listening TCP socket on 127.0.0.1 at `port` (0: one the system picks), its port in
// `bound_port`; throws std::runtime_error when it cannot listen.
int listen_on_loopback(std::uint16_t port, int backlog, std::uint16_t& bound_port);

// Sends every byte (no SIGPIPE when the peer went away); false on a write error.
bool send_all(int fd, const char* data, std::size_t size);
bool send_all(int fd, const std::string& data);

// Fills method, target, path and headers from a head without its closing blank line;
// false when the request line is malformed.
bool parse_request_head(const std::string& head, RecordedRequest& out);

// The Content-Length a request declares, 0 when it has none.
std::size_t declared_length(const RecordedRequest& request);

// Raw query parameters of a request target (no decoding), the last one of a name winning.
std::map<std::string, std::string> query_of(const std::string& target);

std::string ascii_lower(std::string s);

} // namespace vendelo::test
