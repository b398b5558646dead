#include "platform/loopback_socket.h"

#include "platform/process.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vendelo::platform {

namespace {

// Waits until `fd` has `events`; false when the deadline passed first.
Result<bool> wait_for(int fd, short events, Deadline deadline)
{
    for (;;) {
        int timeout = -1;
        if (deadline) {
            // The time left is worked out again on each pass, so interrupting signals do not
            // stretch the wait. The cast drops fractions: with 0.4 ms left poll gets 0, and the
            // loop runs until the deadline has really passed. The cap of 1 << 30 ms, about 12
            // days, keeps the value within an int; a poll that ends at the cap simply starts
            // another.
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
            timeout = left.count() > 0 ? static_cast<int>(std::min<long long>(left.count(), 1 << 30)) : 0;
        }
        pollfd p { fd, events, 0 };
        int n = ::poll(&p, 1, timeout);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return Error(os_error_text(errno));
        }
        // A hang-up or socket error also counts as ready; the caller's next system call then
        // reports it.
        if (n > 0)
            return true;
        if (deadline && std::chrono::steady_clock::now() >= *deadline)
            return false;
    }
}

} // namespace

TcpStream& TcpStream::operator=(TcpStream&& other) noexcept
{
    // Without this test a self-move would close the descriptor it is meant to keep.
    if (this != &other) {
        close();
        m_fd = other.m_fd;
        other.m_fd = -1;
    }
    return *this;
}

Result<std::size_t> TcpStream::read_some(char* buffer, std::size_t capacity, Deadline deadline)
{
    for (;;) {
        auto ready = TRY(wait_for(m_fd, POLLIN, deadline));
        if (!ready)
            return Error("timed out");
        // A result of 0 is the peer's end of stream and is passed on as success, so callers must
        // tell it apart from data.
        ssize_t n = ::recv(m_fd, buffer, capacity, 0);
        if (n >= 0)
            return static_cast<std::size_t>(n);
        if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)
            return Error(os_error_text(errno));
    }
}

Status TcpStream::write_all(std::string_view bytes)
{
    while (!bytes.empty()) {
        // send may take only part: if 4 of 10 bytes go out, the loop continues with the last 6.
        // MSG_NOSIGNAL turns a closed peer into an EPIPE error instead of a signal.
        ssize_t n = ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                TRY(wait_for(m_fd, POLLOUT, {}));
                continue;
            }
            return Error(os_error_text(errno));
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

void TcpStream::shutdown_write()
{
    // Ends only the sending side: the peer sees the end of the stream, while read_some can still
    // fetch its answer.
    if (m_fd >= 0)
        ::shutdown(m_fd, SHUT_WR);
}

void TcpStream::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

Result<LoopbackListener> LoopbackListener::bind()
{
    // Non-blocking matters to accept(): a connection can vanish between poll and accept4, and a
    // blocking accept4 would then wait past the deadline.
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return Error(os_error_text(errno));
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 16) != 0) {
        // Saved first because close may overwrite errno.
        int error = errno;
        ::close(fd);
        return Error(os_error_text(error));
    }
    return LoopbackListener(fd);
}

LoopbackListener& LoopbackListener::operator=(LoopbackListener&& other) noexcept
{
    if (this != &other) {
        close();
        m_fd = other.m_fd;
        other.m_fd = -1;
    }
    return *this;
}

Result<std::uint16_t> LoopbackListener::port() const
{
    sockaddr_in address {};
    socklen_t length = sizeof address;
    if (::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return Error(os_error_text(errno));
    return static_cast<std::uint16_t>(ntohs(address.sin_port));
}

Status LoopbackListener::set_blocking()
{
    int flags = ::fcntl(m_fd, F_GETFL);
    if (flags < 0 || ::fcntl(m_fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
        return Error(os_error_text(errno));
    return {};
}

Result<TcpStream> LoopbackListener::accept(Deadline deadline)
{
    for (;;) {
        auto ready = TRY(wait_for(m_fd, POLLIN, deadline));
        if (!ready)
            return Error("timed out");
        // The accepted socket blocks whatever the listener does; reads wait through poll.
        int client = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (client >= 0)
            return TcpStream(client);
        // ECONNABORTED is a client that gave up before it was accepted; waiting goes on for the
        // next one under the same deadline.
        if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK && errno != ECONNABORTED)
            return Error(os_error_text(errno));
    }
}

void LoopbackListener::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

} // namespace vendelo::platform
