/*
 * Opens a blocking connection to the loopback address, sends the given bytes and collects the
 * reply until the peer closes, without parsing any HTTP. Socket failures show up as an unset
 * connected flag or a shorter received text, not as exceptions.
 */
#include "support/fake_cloud/raw_client.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vendelo::test {

namespace {

int connect_to(std::uint16_t port, int* error)
{
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    // errno is saved before close(), which may overwrite it; connection_refused() depends on the
    // value.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        *error = errno;
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

RawExchange raw_exchange(std::uint16_t port, std::string_view bytes, bool close_after_send)
{
    RawExchange out;
    int error = 0;
    int fd = connect_to(port, &error);
    if (fd < 0)
        return out;
    out.connected = true;
    while (!bytes.empty()) {
        // MSG_NOSIGNAL turns a closed peer into an error instead of a SIGPIPE that could end the
        // process. After a failed send the loop below still reads what the peer had answered.
        ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n <= 0)
            break;
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    if (close_after_send)
        ::shutdown(fd, SHUT_WR);
    char buffer[8192];
    for (;;) {
        // The ten seconds bound each wait for data, not the whole exchange.
        pollfd p { fd, POLLIN, 0 };
        if (::poll(&p, 1, 10000) <= 0)
            break;
        ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        out.received.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return out;
}

bool connection_refused(std::uint16_t port)
{
    int error = 0;
    int fd = connect_to(port, &error);
    if (fd >= 0) {
        ::close(fd);
        return false;
    }
    return error == ECONNREFUSED;
}

std::optional<std::pair<std::string, std::string>> split_head(const std::string& reply)
{
    size_t end = reply.find("\r\n\r\n");
    if (end == std::string::npos)
        return std::nullopt;
    // The blank line stays with the head; a later one remains in the body.
    return std::pair(reply.substr(0, end + 4), reply.substr(end + 4));
}

} // namespace vendelo::test
