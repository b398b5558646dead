// The store half of the local test cloud: the store API (presigned package addresses
// for a signed-in user), the public bucket (store.velk and other documents) and the
// private objects behind the presigned addresses, on a loopback server that serves
// many connections at once (one thread each, keep-alive), as the downloads' parallel
// workers need. Objects are made from a seed, never stored as fixtures.
//
//     StoreServer store(token_check);
//     std::string sha = store.add_object("packages/a.vdpkg", 20 << 20, 7);
//     store.inject_object("packages/a.vdpkg", 8 << 20, ObjectFault::status(500), 3);
//
// Presigned addresses are <url>/private/<encoded key>?gen=G&n=N&sig=S: N counts the
// presign requests, and expire_presigned_urls() makes every address of an older
// generation answer 403 until a new one is presigned.
#pragma once

#include "support/loopback_server.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace vendelo::test {

// What a matching request gets instead of its normal answer.
struct ObjectFault {
    enum class Kind {
        normal,           // the usual answer (paced by `drip_piece` when set)
        status,           // `status` with `body`, nothing else
        expire,           // every presigned address expires, then 403
        ignore_range,     // 200 with the whole object, whatever the Range
        short_body,       // a 206 head and body of `bytes` bytes, fewer than the range
        long_body,        // a 206 of the range and `bytes` more bytes (consistent Content-Length)
        drop_before_head, // close (or reset) after reading the request
        drop_after_bytes, // the true head, `bytes` body bytes, then close (or reset)
        stall,            // silence (before the head, after it or after `bytes` body bytes) until release_stalls()
    };
    Kind kind = Kind::status;
    int status = 500;
    std::string body;
    std::string location; // of a status reply: its Location header
    std::uint64_t bytes = 0;
    bool reset = false;
    bool after_head = false;
    // The body in pieces of this many bytes, `drip_interval` apart (0: at full speed).
    std::uint64_t drip_piece = 0;
    std::chrono::milliseconds drip_interval { 0 };

    static ObjectFault reply(int status, std::string body = {});
    static ObjectFault redirect(std::string location, int status = 302);
    static ObjectFault expire() { return with(Kind::expire); }
    static ObjectFault ignore_range() { return with(Kind::ignore_range); }
    static ObjectFault short_body(std::uint64_t bytes);
    static ObjectFault long_body(std::uint64_t extra);
    static ObjectFault drop_before_head(bool reset = false);
    static ObjectFault drop_after_bytes(std::uint64_t bytes, bool reset = false);
    static ObjectFault stall(bool after_head = false);
    static ObjectFault stall_after_bytes(std::uint64_t bytes);
    // The usual answer, dripped.
    static ObjectFault drip(std::uint64_t piece, std::chrono::milliseconds interval) { return with(Kind::normal).dripped(piece, interval); }
    ObjectFault dripped(std::uint64_t piece, std::chrono::milliseconds interval) const
    {
        ObjectFault out = *this;
        out.drip_piece = piece;
        out.drip_interval = interval;
        return out;
    }

private:
    static ObjectFault with(Kind kind)
    {
        ObjectFault fault;
        fault.kind = kind;
        return fault;
    }
};

// One request for a private object, as the server saw and answered it: logged when it
// arrives, its answer filled in once sent.
struct ObjectRequest {
    std::string target;
    std::string key;
    std::optional<std::string> range; // the Range header as sent
    std::optional<std::uint64_t> range_start;
    std::optional<std::uint64_t> range_end;
    std::optional<std::string> authorization;
    std::optional<std::string> user_agent;
    int status = 0;               // 0: no head was sent
    std::uint64_t body_bytes = 0; // body bytes sent
    std::string ended;            // "" while answering, then "complete", "dropped", "reset",
                                  // "aborted" (the client went away), "stopped"
    std::uint64_t connection = 0;
};

class StoreServer {
public:
    using TokenCheck = std::function<bool(const std::string& access_token)>;

    explicit StoreServer(TokenCheck token_valid, std::uint16_t port = 0);
    ~StoreServer(); // closes every connection, releases stalls, joins
    StoreServer(const StoreServer&) = delete;
    StoreServer& operator=(const StoreServer&) = delete;

    std::string url() const;
    std::uint16_t port() const { return m_port; }

    // A document of the public bucket at `path` ("/vendelo/store.velk").
    void set_document(const std::string& path, std::string text);
    // A private object of `size` bytes made from `seed`; returns its SHA-256 (hex).
    std::string add_object(const std::string& key, std::uint64_t size, std::uint64_t seed);
    std::string add_object_bytes(const std::string& key, std::string bytes);
    // The bytes of an object from `offset` (what a correct download holds).
    std::string object_bytes(const std::string& key, std::uint64_t offset, std::uint64_t length) const;

    void expire_presigned_urls();
    // The size the presign answer states, instead of the true one (a lying store).
    void set_presign_size(std::optional<std::uint64_t> size);
    // The next `times` (-1: every) requests for `path` (documents, the presign route) get `fault`.
    void inject_route(const std::string& path, ObjectFault fault, int times = 1);
    // The next `times` (-1: every) requests for the object whose Range starts at
    // `range_start` (any request when none) get `fault`. Rules queue up in order given.
    void inject_object(const std::string& key, std::optional<std::uint64_t> range_start, ObjectFault fault, int times = 1);
    void clear_faults();
    void release_stalls();
    // Each connection sends at most this many bytes per second (0: no limit).
    void set_rate_limit(std::uint64_t bytes_per_second);

    std::vector<ObjectRequest> object_requests() const;
    std::vector<RecordedRequest> requests(const std::string& path) const; // any route but objects
    std::size_t presign_count() const;
    std::size_t max_concurrent_objects() const;
    std::size_t stalled_now() const;
    std::size_t most_stalled_at_once() const; // requests held by stalls at the same time

private:
    struct Object;
    struct Rule {
        std::string key;
        std::optional<std::uint64_t> range_start;
        ObjectFault fault;
        int times;
    };
    struct Connection;

public:
    struct Delivery; // a reply as the server sends it

private:
    void accept_loop();
    void serve(std::shared_ptr<Connection> connection);
    bool answer(Connection& connection, const RecordedRequest& request);
    bool answer_object(Connection& connection, const RecordedRequest& request);
    bool answer_presign(Connection& connection, const RecordedRequest& request, const std::optional<ObjectFault>& fault);
    bool answer_control(Connection& connection, const RecordedRequest& request);
    std::optional<ObjectFault> take_route_fault(const std::string& path);
    std::optional<ObjectFault> take_object_fault(const std::string& key, std::optional<std::uint64_t> range_start);
    std::string signature(const std::string& key, std::uint64_t generation, std::uint64_t n) const;
    // Sends `delivery` with `fault` applied and fills in `entry`; false when the connection must close.
    bool deliver(int fd, const Delivery& delivery, const std::optional<ObjectFault>& fault, ObjectRequest& entry, std::uint64_t rate);
    bool pause(std::chrono::milliseconds duration); // false when the server stops first
    bool wait_for_release();

    int m_listen_fd = -1;
    std::uint16_t m_port = 0;
    TokenCheck m_token_valid;
    std::atomic<bool> m_stopping { false };

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::map<std::string, std::string> m_documents;
    std::map<std::string, std::shared_ptr<const Object>> m_objects;
    std::deque<Rule> m_object_rules;
    std::map<std::string, std::deque<std::pair<ObjectFault, int>>> m_route_rules;
    std::uint64_t m_generation = 1;
    std::uint64_t m_presigns = 0;
    std::optional<std::uint64_t> m_presign_size;
    std::uint64_t m_rate = 0;
    std::uint64_t m_release_epoch = 0;
    std::size_t m_stalled = 0;
    std::size_t m_most_stalled = 0;
    std::size_t m_active_objects = 0;
    std::size_t m_max_active_objects = 0;
    std::uint64_t m_connections = 0;
    std::vector<ObjectRequest> m_object_log;
    std::vector<RecordedRequest> m_route_log;
    std::vector<std::shared_ptr<Connection>> m_open;
    std::vector<std::thread> m_threads;
    std::thread m_accept_thread;
};

} // namespace vendelo::test
