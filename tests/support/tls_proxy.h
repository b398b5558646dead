// A TLS front for a loopback server, for benchmarks: listens on 127.0.0.1 with a
// self-signed certificate made at start (for 127.0.0.1 and localhost, written into the
// given folder for the client to trust) and relays each connection's bytes, decrypted,
// to one connection of its own to the backend port. Counts the handshakes it completed.
// One thread per connection; SIGPIPE is ignored from its start; throws
// std::runtime_error when it cannot start.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vendelo::test {

class TlsProxy {
public:
    TlsProxy(std::uint16_t backend_port, const std::filesystem::path& folder);
    ~TlsProxy(); // closes every connection and joins
    TlsProxy(const TlsProxy&) = delete;
    TlsProxy& operator=(const TlsProxy&) = delete;

    // "https://127.0.0.1:<port>"
    std::string url() const;
    // The certificate as PEM, the one thing a client must trust.
    const std::filesystem::path& certificate() const { return m_certificate; }
    std::size_t handshakes() const { return m_handshakes.load(); }
    std::size_t resumed_handshakes() const { return m_resumed.load(); }

private:
    void accept_loop();
    void relay(int client);

    std::uint16_t m_backend_port;
    std::filesystem::path m_certificate;
    void* m_context = nullptr; // SSL_CTX
    int m_listen_fd = -1;
    std::uint16_t m_port = 0;
    std::atomic<bool> m_stopping { false };
    std::atomic<std::size_t> m_handshakes { 0 };
    std::atomic<std::size_t> m_resumed { 0 };
    std::mutex m_mutex;
    std::vector<int> m_open; // client and backend sockets, shut down on stop
    std::vector<std::thread> m_threads;
    std::thread m_accept_thread;
};

} // namespace vendelo::test
