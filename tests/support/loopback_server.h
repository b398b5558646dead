// A small HTTP/1.1 server on 127.0.0.1 for tests: a thread per connection, every
// connection closed after its reply unless keep_connections_open() was asked for. Routes answer by method and path
// (query ignored); each route can inject a fault. Requests are recorded.
//
//     LoopbackServer server;
//     server.route("GET", "/vendelo/catalog.velk", Reply::text(200, "games\n"));
//     server.route("GET", "/slow", Reply::text(200, "x").delayed(std::chrono::seconds(2)));
//     std::string base = server.base_url(); // "http://127.0.0.1:<port>"
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace vendelo::test {

struct RecordedRequest {
    std::string method;
    std::string target; // path and query as sent
    std::string path;   // without the query
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::uint64_t connection = 0; // which connection carried it, counted from 1 in accept order

    std::optional<std::string> header(const std::string& name) const; // ASCII case-insensitive
};

enum class Fault {
    None,
    DropConnection, // close right after reading the request, nothing sent
    CutHead,        // send part of the head, then close
    CutBody,        // send the head with the full Content-Length, half the body, then close
};

struct Reply {
    int status = 200;
    std::string reason; // empty: the standard phrase
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    Fault fault = Fault::None;
    std::chrono::milliseconds delay { 0 };            // before anything is sent; cut short when the server stops
    std::chrono::milliseconds stall_after_head { 0 }; // between the head and the body

    static Reply text(int status, std::string body, std::string content_type = "text/plain; charset=utf-8");
    static Reply json(int status, std::string body) { return text(status, std::move(body), "application/json"); }
    static Reply with_fault(Fault fault)
    {
        Reply r;
        r.fault = fault;
        return r;
    }
    Reply delayed(std::chrono::milliseconds by) &&
    {
        delay = by;
        return std::move(*this);
    }
    // The head at once, the body only after `by` (or never, when the server stops first).
    Reply head_then_stall(std::chrono::milliseconds by) &&
    {
        stall_after_head = by;
        return std::move(*this);
    }
    Reply faulty(Fault f) &&
    {
        fault = f;
        return std::move(*this);
    }
};

class LoopbackServer {
public:
    using Handler = std::function<Reply(const RecordedRequest&)>;

    // Listens on 127.0.0.1, on `port` or one the system picks; throws std::runtime_error on failure.
    explicit LoopbackServer(std::uint16_t port = 0);
    ~LoopbackServer(); // stops and joins
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    std::uint16_t port() const { return m_port; }
    std::string base_url() const;

    // Fixed reply or a handler; a later route for the same method and path replaces the earlier one.
    void route(const std::string& method, const std::string& path, Reply reply);
    void route(const std::string& method, const std::string& path, Handler handler);
    // Unrouted requests get 404 unless a fallback is set.
    void fallback(Handler handler);
    // Connections stay open for further requests after a whole reply (keep-alive).
    void keep_connections_open(bool keep) { m_keep_alive = keep; }

    std::vector<RecordedRequest> requests() const;
    std::size_t request_count() const;

private:
    void serve();
    void handle(int client, std::uint64_t connection);
    // One request and its reply; true when the connection may carry another.
    bool answer_one(int client, std::uint64_t connection);
    // Waits on the wake pipe, so stopping the server cuts it short; false when stopping.
    bool pause(std::chrono::milliseconds duration);

    int m_listen_fd = -1;
    int m_wake_pipe[2] = { -1, -1 };
    std::uint16_t m_port = 0;
    std::atomic<bool> m_stopping { false };
    std::atomic<bool> m_keep_alive { false };
    mutable std::mutex m_mutex;
    std::map<std::pair<std::string, std::string>, Handler> m_routes;
    Handler m_fallback;
    std::vector<RecordedRequest> m_requests;
    std::thread m_thread;
};

// The standard reason phrase of a status code ("Not Found"), or "Unknown".
std::string standard_reason(int status);

} // namespace vendelo::test
