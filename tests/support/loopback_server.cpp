/*
 * Runs an accept loop on its own thread and hands each client to a further thread, which reads a
 * request, records it, picks a handler and sends the reply with its fault applied. The routes, the
 * fallback and the request log are shared between these threads and the test, and m_mutex guards
 * them. Stopping rests on a wake pipe that the waits poll beside their socket: its one byte is
 * never read, so it stays readable and wakes all the waiting threads, not just the first.
 */
#include "support/loopback_server.h"
#include "support/eventually.h"
#include "support/http_wire.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace vendelo::test {

namespace {

// Waits until `fd` can be read; false when the server is stopping (its wake pipe is
// readable) or the peer stayed silent far longer than any loaded machine needs.
bool wait_readable(int fd, int wake_fd)
{
    pollfd fds[2] = { { fd, POLLIN, 0 }, { wake_fd, POLLIN, 0 } };
    int ready = ::poll(fds, 2, static_cast<int>(std::chrono::milliseconds(patience).count()));
    // A readable wake pipe wins even when the client's data is ready too, so stopping is not held
    // up by a busy client.
    return ready > 0 && !fds[1].revents;
}

// Reads until the blank line that ends the head; false on a closed or silent peer.
bool read_request(int fd, int wake_fd, RecordedRequest& out)
{
    std::string data;
    char buffer[8192];
    size_t head_end = std::string::npos;
    // The search covers all the data so far, so a blank line split across two reads is still
    // found.
    while ((head_end = data.find("\r\n\r\n")) == std::string::npos) {
        if (!wait_readable(fd, wake_fd))
            return false;
        ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            return false;
        data.append(buffer, static_cast<size_t>(n));
        // Ends the connection once more than 1 MiB has come in without a complete head, so `data`
        // cannot grow without bound.
        if (data.size() > (1u << 20))
            return false;
    }
    // The last read may already have brought in part of the body, and those bytes count towards
    // the declared length.
    std::string rest = data.substr(head_end + 4);
    if (!parse_request_head(data.substr(0, head_end), out))
        return false;
    const size_t content_length = declared_length(out);
    while (rest.size() < content_length) {
        if (!wait_readable(fd, wake_fd))
            return false;
        ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            return false;
        rest.append(buffer, static_cast<size_t>(n));
    }
    // Bytes past the declared length are dropped with `rest`, so on a kept connection the client
    // must wait for the reply before it sends its next request.
    out.body = rest.substr(0, content_length);
    return true;
}

} // namespace

std::optional<std::string> RecordedRequest::header(const std::string& name) const
{
    // When a header is repeated, the first one sent is returned.
    for (const auto& [n, v] : headers) {
        if (ascii_lower(n) == ascii_lower(name))
            return v;
    }
    return std::nullopt;
}

Reply Reply::text(int status, std::string body, std::string content_type)
{
    Reply r;
    r.status = status;
    r.body = std::move(body);
    r.headers.emplace_back("Content-Type", std::move(content_type));
    return r;
}

std::string standard_reason(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 409: return "Conflict";
    case 416: return "Range Not Satisfiable";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "Unknown";
    }
}

LoopbackServer::LoopbackServer(std::uint16_t port)
{
    // The pipe and the listening socket must exist before the thread starts, because serve() polls
    // both at once.
    if (::pipe2(m_wake_pipe, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    m_listen_fd = listen_on_loopback(port, 64, m_port);
    m_thread = std::thread([this] { serve(); });
}

LoopbackServer::~LoopbackServer()
{
    // The flag is set before the byte is written, so a thread woken by the pipe already sees
    // m_stopping as true. The descriptors are closed only after the join, when no thread can still
    // be polling them.
    m_stopping = true;
    char byte = 1;
    (void)!::write(m_wake_pipe[1], &byte, 1);
    if (m_thread.joinable())
        m_thread.join();
    ::close(m_listen_fd);
    ::close(m_wake_pipe[0]);
    ::close(m_wake_pipe[1]);
}

std::string LoopbackServer::base_url() const { return "http://127.0.0.1:" + std::to_string(m_port); }

void LoopbackServer::route(const std::string& method, const std::string& path, Reply reply)
{
    // The handler keeps its own copy of the reply and returns a fresh copy for each request.
    // Wrapping it in Handler selects the other overload.
    route(method, path, Handler([reply](const RecordedRequest&) { return reply; }));
}

void LoopbackServer::route(const std::string& method, const std::string& path, Handler handler)
{
    std::lock_guard lock(m_mutex);
    m_routes[{ method, path }] = std::move(handler);
}

void LoopbackServer::fallback(Handler handler)
{
    std::lock_guard lock(m_mutex);
    m_fallback = std::move(handler);
}

std::vector<RecordedRequest> LoopbackServer::requests() const
{
    std::lock_guard lock(m_mutex);
    // Returns a copy made under the lock, so the caller can go through it while requests still
    // arrive.
    return m_requests;
}

std::size_t LoopbackServer::request_count() const
{
    std::lock_guard lock(m_mutex);
    return m_requests.size();
}

void LoopbackServer::serve()
{
    struct Connection {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    // Only the accept thread touches this list, so it needs no lock.
    std::vector<Connection> connections;
    std::uint64_t accepted = 0;
    while (!m_stopping) {
        pollfd fds[2] = { { m_listen_fd, POLLIN, 0 }, { m_wake_pipe[0], POLLIN, 0 } };
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (fds[1].revents)
            break;
        if (!(fds[0].revents & POLLIN))
            continue;
        int client = ::accept4(m_listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        // Finished connections are joined as new ones come, so a long-running server keeps few threads.
        std::erase_if(connections, [](Connection& c) {
            // Joining an unfinished connection would block the accept loop. `done` is set as the
            // thread's last step, after its socket is closed, so this join returns almost at once.
            if (!*c.done)
                return false;
            c.thread.join();
            return true;
        });
        // One thread per connection, so a slow reply does not hold up the others.
        auto done = std::make_shared<std::atomic<bool>>(false);
        const std::uint64_t number = ++accepted;
        connections.push_back(Connection { std::thread([this, client, done, number] {
                                              handle(client, number);
                                              ::close(client);
                                              *done = true;
                                          }),
            done });
    }
    // Connection threads use this object's routes, log and pipe, so all of them must end before
    // serve() returns and the destructor goes on.
    for (auto& c : connections)
        c.thread.join();
}

bool LoopbackServer::pause(std::chrono::milliseconds duration)
{
    pollfd p { m_wake_pipe[0], POLLIN, 0 };
    ::poll(&p, 1, static_cast<int>(duration.count()));
    // The poll result is not needed: whether the time ran out or the pipe woke it, m_stopping
    // tells the two apart.
    return !m_stopping;
}

void LoopbackServer::handle(int client, std::uint64_t connection)
{
    // The work is in the condition: each round serves one request, until a reply ends the
    // connection or the server stops.
    while (answer_one(client, connection) && !m_stopping) {
    }
}

bool LoopbackServer::answer_one(int client, std::uint64_t connection)
{
    RecordedRequest request;
    if (!read_request(client, m_wake_pipe[0], request))
        return false;
    request.connection = connection;
    Handler handler;
    {
        std::lock_guard lock(m_mutex);
        // Logged before the reply is sent, so a client that has its answer can rely on finding the
        // request in requests().
        m_requests.push_back(request);
        auto it = m_routes.find({ request.method, request.path });
        if (it != m_routes.end())
            handler = it->second;
        else
            handler = m_fallback;
    }
    Reply reply = handler ? handler(request) : Reply::text(404, "not found");
    // The delay comes before the fault is looked at, so a delayed DropConnection stays silent for
    // that time and then closes.
    if (reply.delay.count() > 0 && !pause(reply.delay))
        return false;
    if (reply.fault == Fault::DropConnection)
        return false;
    // Read once, so the header sent and the choice to close agree even if the setting changes
    // during this reply.
    const bool keep = m_keep_alive;
    std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " " + (reply.reason.empty() ? standard_reason(reply.status) : reply.reason) + "\r\n";
    // A route that sets its own Content-Length keeps it, even where it differs from the body's
    // size; otherwise the true size is added.
    bool has_length = false;
    for (const auto& [name, value] : reply.headers) {
        head += name + ": " + value + "\r\n";
        has_length = has_length || ascii_lower(name) == "content-length";
    }
    if (!has_length)
        head += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
    head += keep ? "\r\n" : "Connection: close\r\n\r\n";
    if (reply.fault == Fault::CutHead) {
        send_all(client, head.substr(0, head.size() / 2));
        return false;
    }
    // The head still states the full length: a 10-byte body is announced as 10 and only 5 bytes
    // follow, so the client can tell it was cut.
    if (reply.fault == Fault::CutBody) {
        send_all(client, head + reply.body.substr(0, reply.body.size() / 2));
        return false;
    }
    // A HEAD reply carries the length a GET would have but no body, and it skips the stall as
    // there is nothing to send after it.
    if (request.method == "HEAD") {
        send_all(client, head);
    } else if (reply.stall_after_head.count() > 0) {
        send_all(client, head);
        if (!pause(reply.stall_after_head))
            return false;
        send_all(client, reply.body);
    } else {
        send_all(client, head + reply.body);
    }
    // Without keep-alive the sending side is shut down here, which marks the end of the reply for
    // the client, and returning false lets the connection's thread close the socket.
    if (keep)
        return true;
    ::shutdown(client, SHUT_WR);
    return false;
}

} // namespace vendelo::test
