/*
 * Terminates TLS in front of a plain loopback port. The constructor makes the key and certificate,
 * writes the certificate out, opens the listener and only then starts the accept thread, which
 * gives each client a thread running relay(). Those threads share m_open and m_threads under
 * m_mutex, while the stop flag and the counters are atomics. Destruction sets the flag, shuts the
 * registered sockets down to wake blocked threads, and joins the accept thread before the relay
 * threads.
 */
#include "support/tls_proxy.h"

#include "support/http_wire.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <stdexcept>

namespace vendelo::test {

namespace {

[[noreturn]] void fail(const std::string& what)
{
    throw std::runtime_error("TLS proxy: " + what);
}

// Issuer and subject are the same certificate because it is self-signed. X509_add_ext stores a
// copy, so the extension made here still has to be freed.
void add_extension(X509* certificate, int nid, const char* value)
{
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    if (!extension || !X509_add_ext(certificate, extension, -1))
        fail("cannot add a certificate extension");
    X509_EXTENSION_free(extension);
}

// A P-256 key and a certificate for 127.0.0.1 and localhost signed with it, valid for a day.
SSL_CTX* make_context(const std::filesystem::path& pem)
{
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_EC_gen("P-256"), EVP_PKEY_free);
    std::unique_ptr<X509, decltype(&X509_free)> certificate(X509_new(), X509_free);
    if (!key || !certificate)
        fail("cannot make a key");
    X509* x = certificate.get();
    // Versions count from zero, so 2 means X.509 v3, the version that allows extensions.
    X509_set_version(x, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(x), 1);
    // Starting an hour in the past tolerates a client clock that runs slightly behind.
    X509_gmtime_adj(X509_getm_notBefore(x), -3600);
    X509_gmtime_adj(X509_getm_notAfter(x), 24 * 3600);
    X509_set_pubkey(x, key.get());
    X509_NAME* name = X509_get_subject_name(x);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    // The issuer is copied from the subject, so the common name has to be added first.
    X509_set_issuer_name(x, name);
    add_extension(x, NID_basic_constraints, "critical,CA:TRUE");
    add_extension(x, NID_key_usage, "critical,digitalSignature,keyCertSign");
    add_extension(x, NID_ext_key_usage, "serverAuth");
    add_extension(x, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
    // The signature covers every field set above, so nothing in the certificate may change after
    // this.
    if (!X509_sign(x, key.get(), EVP_sha256()))
        fail("cannot sign the certificate");

    std::FILE* out = std::fopen(pem.c_str(), "w");
    if (!out || !PEM_write_X509(out, x))
        fail("cannot write " + pem.string());
    std::fclose(out);

    SSL_CTX* context = SSL_CTX_new(TLS_server_method());
    // The context takes its own references to the certificate and key, so both smart pointers may
    // release theirs on return.
    if (!context || !SSL_CTX_use_certificate(context, x) || !SSL_CTX_use_PrivateKey(context, key.get()))
        fail("cannot set up the TLS context");
    return context;
}

// Returns a connected descriptor that the caller must close, or -1. TCP_NODELAY keeps small
// relayed pieces from waiting for earlier ones to be acknowledged.
int connect_to(std::uint16_t port)
{
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

} // namespace

TlsProxy::TlsProxy(std::uint16_t backend_port, const std::filesystem::path& folder)
    : m_backend_port(backend_port), m_certificate(folder / "tls-proxy-cert.pem")
{
    // OpenSSL writes with write(2): a client gone mid-reply must not end the process.
    ::signal(SIGPIPE, SIG_IGN);
    m_context = make_context(m_certificate);
    m_listen_fd = listen_on_loopback(0, 64, m_port);
    m_accept_thread = std::thread([this] { accept_loop(); });
}

TlsProxy::~TlsProxy()
{
    m_stopping = true;
    {
        // The sockets are shut down, not closed: each relay still owns its descriptors and closes
        // them itself.
        std::lock_guard lock(m_mutex);
        for (int fd : m_open)
            ::shutdown(fd, SHUT_RDWR);
    }
    // Once the accept thread is gone nothing appends to m_threads, so the loop below can walk it
    // without the lock.
    m_accept_thread.join();
    for (auto& thread : m_threads)
        thread.join();
    ::close(m_listen_fd);
    SSL_CTX_free(static_cast<SSL_CTX*>(m_context));
}

std::string TlsProxy::url() const { return "https://127.0.0.1:" + std::to_string(m_port); }

void TlsProxy::accept_loop()
{
    while (!m_stopping) {
        pollfd p { m_listen_fd, POLLIN, 0 };
        // The 100 ms timeout bounds how long a stop request goes unnoticed when no client arrives.
        if (::poll(&p, 1, 100) <= 0)
            continue;
        int client = ::accept4(m_listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        std::lock_guard lock(m_mutex);
        // Registered before its thread starts, so the relay's own removal at the end finds the
        // entry.
        m_open.push_back(client);
        m_threads.emplace_back([this, client] { relay(client); });
    }
}

// Decrypted bytes from the client go to the backend and the backend's back through TLS,
// until either side closes. HTTP/1.1 never has both sides sending at length at once, so
// one thread that waits on both sockets is enough.
void TlsProxy::relay(int client)
{
    int one = 1;
    ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    SSL* ssl = SSL_new(static_cast<SSL_CTX*>(m_context));
    SSL_set_fd(ssl, client);
    int backend = -1;
    if (SSL_accept(ssl) == 1) {
        // Counted before the backend is tried, so a handshake counts even if that connection
        // fails. Resumed handshakes are included in this total too.
        ++m_handshakes;
        if (SSL_session_reused(ssl))
            ++m_resumed;
        backend = connect_to(m_backend_port);
    }
    if (backend >= 0) {
        {
            std::lock_guard lock(m_mutex);
            m_open.push_back(backend);
        }
        std::vector<char> buffer(256 * 1024);
        while (!m_stopping) {
            pollfd fds[2] = { { client, POLLIN, 0 }, { backend, POLLIN, 0 } };
            // Bytes OpenSSL has already decrypted are invisible to poll, so waiting is skipped
            // while some are pending. In that case revents stays zero and only the client side is
            // served in this round.
            if (SSL_pending(ssl) == 0 && ::poll(fds, 2, 200) <= 0)
                continue;
            if (SSL_pending(ssl) > 0 || fds[0].revents) {
                int n = SSL_read(ssl, buffer.data(), static_cast<int>(buffer.size()));
                if (n <= 0 || !send_all(backend, buffer.data(), static_cast<std::size_t>(n)))
                    break;
            }
            if (fds[1].revents) {
                ssize_t n = ::recv(backend, buffer.data(), buffer.size(), 0);
                if (n <= 0 || SSL_write(ssl, buffer.data(), static_cast<int>(n)) != n)
                    break;
            }
        }
    }
    SSL_shutdown(ssl);
    SSL_free(ssl);
    // Removing and closing under one lock keeps the destructor from shutting down a descriptor
    // number the system has already reused.
    std::lock_guard lock(m_mutex);
    for (int fd : { client, backend }) {
        if (fd < 0)
            continue;
        std::erase(m_open, fd);
        ::close(fd);
    }
}

} // namespace vendelo::test
