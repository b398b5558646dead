/*
 * Opens the test servers' listening sockets, writes whole buffers to a socket, and splits the text
 * of an HTTP request into a RecordedRequest. The functions share no state, but two depend on
 * order: the headers that the head parser appends are what the declared length is later read from.
 * Socket setup reports failure by throwing, while sending and parsing report it by returning
 * false.
 */
#include "support/http_wire.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace vendelo::test {

int listen_on_loopback(std::uint16_t port, int backlog, std::uint16_t& bound_port)
{
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw std::runtime_error("socket failed");
    int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    // Binding and listening share one failure path, which has to close the descriptor itself
    // because nothing else owns it yet.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, backlog) != 0) {
        // Saved first, since close() may overwrite errno before the message is built.
        int err = errno;
        ::close(fd);
        throw std::runtime_error(std::string("bind/listen failed: ") + std::strerror(err));
    }
    // With port 0 the system chooses the port during bind, so the real number has to be read back
    // from the socket.
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    bound_port = ntohs(address.sin_port);
    return fd;
}

bool send_all(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        // MSG_NOSIGNAL: a peer that went away gives EPIPE here, not a process-wide SIGPIPE.
        ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // send() may take only part of the buffer, so the next round starts after the bytes
        // already taken.
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool send_all(int fd, const std::string& data) { return send_all(fd, data.data(), data.size()); }

// For "GET /a?x=1 HTTP/1.1" the spaces are at 3 and 10, giving method "GET", target "/a?x=1" and
// path "/a". A request line with fewer than two spaces returns false before `out` is touched.
bool parse_request_head(const std::string& head, RecordedRequest& out)
{
    size_t line_end = head.find("\r\n");
    std::string request_line = head.substr(0, line_end);
    size_t sp1 = request_line.find(' ');
    size_t sp2 = request_line.find(' ', sp1 + 1);
    if (sp1 == std::string::npos || sp2 == std::string::npos)
        return false;
    out.method = request_line.substr(0, sp1);
    out.target = request_line.substr(sp1 + 1, sp2 - sp1 - 1);
    out.path = out.target.substr(0, out.target.find('?'));
    size_t pos = line_end == std::string::npos ? head.size() : line_end + 2;
    while (pos < head.size()) {
        size_t end = head.find("\r\n", pos);
        if (end == std::string::npos)
            end = head.size();
        std::string line = head.substr(pos, end - pos);
        size_t colon = line.find(':');
        // A line without a colon is skipped, not treated as an error. Blanks before the value are
        // dropped, those after it stay.
        if (colon != std::string::npos) {
            size_t value = line.find_first_not_of(" \t", colon + 1);
            out.headers.emplace_back(line.substr(0, colon), value == std::string::npos ? "" : line.substr(value));
        }
        pos = end + 2;
    }
    return true;
}

std::size_t declared_length(const RecordedRequest& request)
{
    auto value = request.header("content-length");
    return value ? static_cast<std::size_t>(std::stoull(*value)) : 0;
}

// "/p?gen=2&n=5&gen=3" gives gen "3" and n "5". A piece without "=" is left out, and only the
// first "=" splits, so "a=b=c" gives a the value "b=c".
std::map<std::string, std::string> query_of(const std::string& target)
{
    std::map<std::string, std::string> out;
    size_t question = target.find('?');
    if (question == std::string::npos)
        return out;
    std::string query = target.substr(question + 1);
    size_t start = 0;
    for (;;) {
        size_t end = query.find('&', start);
        std::string piece = query.substr(start, end == std::string::npos ? std::string::npos : end - start);
        size_t equals = piece.find('=');
        if (equals != std::string::npos)
            out[piece.substr(0, equals)] = piece.substr(equals + 1);
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return out;
}

std::string ascii_lower(std::string s)
{
    for (auto& c : s) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return s;
}

} // namespace vendelo::test
