// TCP on 127.0.0.1 for the program's own one-shot servers (the sign-in callback).
// Descriptors are close-on-exec, so a browser started meanwhile never inherits a
// listening port; writes never raise SIGPIPE. Errors are the system's text.
#pragma once

#include "util/result.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace vendelo::platform {

using Deadline = std::optional<std::chrono::steady_clock::time_point>; // none: no limit

class TcpStream {
public:
    explicit TcpStream(int fd = -1) : m_fd(fd) {}
    TcpStream(TcpStream&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }
    TcpStream& operator=(TcpStream&& other) noexcept;
    ~TcpStream() { close(); }

    // Up to `capacity` bytes; 0 at the end of the stream; "timed out" past the deadline.
    Result<std::size_t> read_some(char* buffer, std::size_t capacity, Deadline deadline = {});
    Status write_all(std::string_view bytes);
    void shutdown_write();
    void close();

private:
    int m_fd;
};

class LoopbackListener {
public:
    // Bound to 127.0.0.1 on a port the system picks, listening, non-blocking.
    static Result<LoopbackListener> bind();

    LoopbackListener(LoopbackListener&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }
    LoopbackListener& operator=(LoopbackListener&& other) noexcept;
    ~LoopbackListener() { close(); }

    Result<std::uint16_t> port() const;
    Status set_blocking();
    // One connection, waiting until the deadline ("timed out" after it).
    Result<TcpStream> accept(Deadline deadline = {});
    // Later connections to the port are refused.
    void close();

private:
    explicit LoopbackListener(int fd) : m_fd(fd) {}
    int m_fd;
};

} // namespace vendelo::platform
