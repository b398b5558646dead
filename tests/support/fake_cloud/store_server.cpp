/*
 * Serves a fake store over plain HTTP/1.1 on the loopback address, with faults injected on demand.
 * An accept thread starts one thread per connection; `serve` reads requests in turn and `answer`
 * routes them to the object, control, presign or document handling, which each build a Delivery
 * for `deliver` to put on the wire. Presigned addresses carry a generation number, so raising it
 * expires those handed out before. Rules, logs, counters and objects are shared under `m_mutex`,
 * which must not be held while delivering, because pauses and stalls lock it themselves.
 */
#include "support/fake_cloud/store_server.h"

#include "support/http_wire.h"

#include "util/text.h"

#include <nlohmann/json.hpp>
#include <openssl/evp.h>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace vendelo::test {

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

// Mixes a 64-bit value into a well-spread one with wrapping unsigned arithmetic. The result
// depends on the argument alone, so any word of a seeded object can be worked out without the
// words before it.
std::uint64_t splitmix64(std::uint64_t x)
{
    x += 0x9e3779b97f4a7c15ull;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
    return x ^ (x >> 31);
}

std::optional<std::uint64_t> number(const std::string& text)
{
    // Nineteen digits at most: 9999999999999999999 still fits in 64 bits, so stoull cannot throw
    // out of range. Every 20-digit number is refused, even one that would fit. Signs and spaces
    // are refused too.
    if (text.empty() || text.size() > 19 || text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    return std::stoull(text);
}

// Finalizes the digest, so the context takes no more data afterwards; freeing it stays with the
// caller.
std::string hex_digest(EVP_MD_CTX* context)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(context, digest, &length);
    return text::hex_lower(std::string_view(reinterpret_cast<const char*>(digest), length));
}

} // namespace

ObjectFault ObjectFault::reply(int status, std::string body)
{
    ObjectFault fault = with(Kind::status);
    fault.status = status;
    fault.body = std::move(body);
    return fault;
}
// A status fault with a location set; `answer` turns the location into a Location header when the
// fault hits a route.
ObjectFault ObjectFault::redirect(std::string location, int status)
{
    ObjectFault fault = reply(status);
    fault.location = std::move(location);
    return fault;
}
// The reply is shortened but consistent in itself: Content-Length shrinks with the body, and only
// Content-Range still tells the full range.
ObjectFault ObjectFault::short_body(std::uint64_t bytes)
{
    ObjectFault fault = with(Kind::short_body);
    fault.bytes = bytes;
    return fault;
}
ObjectFault ObjectFault::long_body(std::uint64_t extra)
{
    ObjectFault fault = with(Kind::long_body);
    fault.bytes = extra;
    return fault;
}
ObjectFault ObjectFault::drop_before_head(bool reset)
{
    ObjectFault fault = with(Kind::drop_before_head);
    fault.reset = reset;
    return fault;
}
// Content-Length keeps the full size, so the client sees the connection end early. With `reset` it
// ends in a TCP reset instead of an orderly close. A count at or above the body length has no
// effect.
ObjectFault ObjectFault::drop_after_bytes(std::uint64_t bytes, bool reset)
{
    ObjectFault fault = with(Kind::drop_after_bytes);
    fault.bytes = bytes;
    fault.reset = reset;
    return fault;
}
ObjectFault ObjectFault::stall(bool after_head)
{
    ObjectFault fault = with(Kind::stall);
    fault.after_head = after_head;
    return fault;
}
// Sends the head and `bytes` body bytes, then hangs. Zero bytes acts just like `stall(true)`, and
// a count that reaches the body length lets the reply complete.
ObjectFault ObjectFault::stall_after_bytes(std::uint64_t bytes)
{
    ObjectFault fault = stall(true);
    fault.bytes = bytes;
    return fault;
}

// The content of one object, either held in `bytes` or generated from `seed`, so a huge object
// needs no memory. Replies share it through a shared_ptr: replacing a key in the map leaves a
// download in progress on the old content.
struct StoreServer::Object {
    std::uint64_t size = 0;
    std::uint64_t seed = 0;
    std::optional<std::string> bytes; // instead of the seed

    // Writes `length` bytes starting at any `offset`, giving the same bytes however the reads are
    // cut up; ranged replies and the digest in `add_object` rely on that.
    void fill(std::uint64_t offset, char* out, std::size_t length) const
    {
        std::size_t i = 0;
        while (i < length) {
            std::uint64_t at = offset + i;
            if (at >= size) {
                out[i++] = static_cast<char>(0xEE); // past the end: bytes no correct download holds
            } else if (bytes) {
                std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(length - i, size - at));
                std::memcpy(out + i, bytes->data() + at, n);
                i += n;
            } else {
                // Each 8-byte word comes from its index, low byte first. Offset 13 lies in word 1
                // at byte 5, so the loop emits bytes 5, 6 and 7 of that word, and the outer loop
                // goes on with word 2 at offset 16.
                std::uint64_t word = splitmix64(seed ^ (at / 8));
                for (std::uint64_t b = at % 8; b < 8 && i < length && offset + i < size; ++b)
                    out[i++] = static_cast<char>(word >> (8 * b));
            }
        }
    }
};

// State of one accepted socket. `input` outlives a single request because a read may bring in the
// start of the next one.
struct StoreServer::Connection {
    int fd = -1;
    std::uint64_t id = 0;
    std::string input;
};

StoreServer::StoreServer(TokenCheck token_valid, std::uint16_t port)
    : m_token_valid(std::move(token_valid))
{
    // The listening socket has to exist before the thread starts, since `accept_loop` uses it at
    // once.
    m_listen_fd = listen_on_loopback(port, 128, m_port);
    m_accept_thread = std::thread([this] { accept_loop(); });
}

// Stops in a fixed order: raise the flag, wake everything that blocks, join the accept thread,
// then join the connection threads.
StoreServer::~StoreServer()
{
    {
        // The flag is set under the lock so that no waiter can check it, find it false and then
        // miss the notify. Shutting the sockets down makes blocked receives and sends return.
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        for (auto& connection : m_open)
            ::shutdown(connection->fd, SHUT_RDWR);
    }
    m_wake.notify_all();
    ::shutdown(m_listen_fd, SHUT_RDWR);
    // Once the accept thread is gone nothing adds to `m_threads`, so the list taken below is
    // complete.
    m_accept_thread.join();
    ::close(m_listen_fd);
    std::vector<std::thread> threads;
    {
        // The threads are moved out and joined without the lock, because each one needs `m_mutex`
        // to finish `serve`; joining under it would deadlock.
        std::lock_guard lock(m_mutex);
        threads.swap(m_threads);
    }
    for (auto& thread : threads)
        thread.join();
}

std::string StoreServer::url() const { return "http://127.0.0.1:" + std::to_string(m_port); }

void StoreServer::accept_loop()
{
    while (!m_stopping) {
        int fd = ::accept4(m_listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            // An interrupted call or a client that gave up before being accepted is no reason to
            // stop. Other errors end the loop, among them the one caused by the destructor's
            // shutdown of the listening socket.
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            return;
        }
        auto connection = std::make_shared<Connection>();
        connection->fd = fd;
        std::lock_guard lock(m_mutex);
        // Checked again under the lock: a connection accepted while the destructor was shutting
        // down the open ones would otherwise be missed, and its thread could block the join
        // forever.
        if (m_stopping) {
            ::close(fd);
            return;
        }
        connection->id = ++m_connections;
        // Registered before its thread starts, so the destructor can reach the socket and `serve`
        // finds the entry to erase.
        m_open.push_back(connection);
        m_threads.emplace_back([this, connection] { serve(connection); });
    }
}

namespace {

// Reads one request (head and Content-Length body) from the connection's input.
bool read_request(int fd, std::string& input, RecordedRequest& out)
{
    char buffer[16384];
    size_t head_end;
    // Bytes left over from the previous request are searched first, so a request that is already
    // buffered needs no receive.
    while ((head_end = input.find("\r\n\r\n")) == std::string::npos) {
        ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        // A close, an error or a head that has grown past 1 MiB ends the connection without a
        // reply.
        if (n <= 0 || input.size() > (1u << 20))
            return false;
        input.append(buffer, static_cast<size_t>(n));
    }
    std::string head = input.substr(0, head_end);
    input.erase(0, head_end + 4);
    if (!parse_request_head(head, out))
        return false;
    const std::size_t length = declared_length(out);
    while (input.size() < length) {
        ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            return false;
        input.append(buffer, static_cast<size_t>(n));
    }
    out.body = input.substr(0, length);
    // Only this request's body is removed; whatever follows it stays for the next call.
    input.erase(0, length);
    return true;
}

// Linger with a zero timeout makes the later close send a reset and discard unsent data. The close
// itself happens in `serve`, after `deliver` has returned false.
void reset_connection(int fd)
{
    linger hard { 1, 0 };
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
}

} // namespace

// Runs on the connection's own thread and keeps the connection alive until reading fails, an
// answer returns false or the client asks for "Connection: close".
void StoreServer::serve(std::shared_ptr<Connection> connection)
{
    for (;;) {
        RecordedRequest request;
        if (!read_request(connection->fd, connection->input, request))
            break;
        if (!answer(*connection, request))
            break;
        if (auto header = request.header("connection"); header && ascii_lower(*header) == "close")
            break;
    }
    // Closing and erasing happen under one lock. Otherwise the destructor could shut down a
    // descriptor number that was already closed and given to something else.
    std::lock_guard lock(m_mutex);
    ::close(connection->fd);
    std::erase(m_open, connection);
}

// Sleeps for `duration` but wakes early when the server stops. True means the time passed, false
// that the caller should give up its reply.
bool StoreServer::pause(std::chrono::milliseconds duration)
{
    std::unique_lock lock(m_mutex);
    return !m_wake.wait_for(lock, duration, [this] { return m_stopping.load(); });
}

// Blocks until `release_stalls` or shutdown, and returns false for shutdown.
bool StoreServer::wait_for_release()
{
    std::unique_lock lock(m_mutex);
    // Remembering the epoch means that only a release made after this point counts; an earlier one
    // does not let a new stall through.
    std::uint64_t epoch = m_release_epoch;
    m_most_stalled = std::max(m_most_stalled, ++m_stalled);
    m_wake.wait(lock, [&] { return m_stopping || m_release_epoch != epoch; });
    --m_stalled;
    return !m_stopping;
}

// One reply on the wire, faults applied: the head (unless dropped or stalled before
// it), then `length` body bytes from `fill`, paced by the rate limit or a drip.
struct StoreServer::Delivery {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::uint64_t length = 0;
    // `offset` counts from the start of this reply's body, not of the object; the range start is
    // added inside the function.
    std::function<void(std::uint64_t offset, char* out, std::size_t size)> fill;
    bool head_only = false;

    static Delivery text(int status, std::string body, std::string type)
    {
        // std::function needs a copyable target, so the body sits behind a shared_ptr: copies of
        // the Delivery share one string that lives as long as the last of them.
        auto shared = std::make_shared<std::string>(std::move(body));
        Delivery delivery;
        delivery.status = status;
        delivery.headers.emplace_back("Content-Type", std::move(type));
        delivery.length = shared->size();
        delivery.fill = [shared](std::uint64_t offset, char* out, std::size_t size) { std::memcpy(out, shared->data() + offset, size); };
        return delivery;
    }
};

namespace {
// Cover art has to come as an image, the manifest as JSON; builds and packages as bytes.
std::string document_type(const std::string& path)
{
    auto ends = [&](std::string_view suffix) { return path.size() >= suffix.size() && path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0; };
    if (ends(".png"))
        return "image/png";
    if (ends(".json"))
        return "application/json";
    if (ends(".velk") || ends(".txt"))
        return "text/plain; charset=utf-8";
    return "application/octet-stream";
}

std::string reply_head(const StoreServer::Delivery& delivery)
{
    std::string head = "HTTP/1.1 " + std::to_string(delivery.status) + " " + standard_reason(delivery.status) + "\r\n";
    for (const auto& [name, value] : delivery.headers)
        head += name + ": " + value + "\r\n";
    // Announces the whole `length` even if a drop or stall will cut the body short, which is how a
    // client can tell that bytes are missing.
    head += "Content-Length: " + std::to_string(delivery.length) + "\r\n\r\n";
    return head;
}
} // namespace

// Returns true only if the connection can carry another request; each false makes `serve` close
// it. `entry` gets the status, the bytes sent and how the reply ended. Must be called without
// `m_mutex`.
bool StoreServer::deliver(int fd, const Delivery& delivery, const std::optional<ObjectFault>& fault, ObjectRequest& entry, std::uint64_t rate)
{
    using Kind = ObjectFault::Kind;
    if (fault && fault->kind == Kind::drop_before_head) {
        if (fault->reset)
            reset_connection(fd);
        entry.ended = fault->reset ? "reset" : "dropped";
        return false;
    }
    if (fault && fault->kind == Kind::stall && !fault->after_head) {
        wait_for_release();
        entry.ended = "stopped";
        return false;
    }
    if (!send_all(fd, reply_head(delivery))) {
        entry.ended = "aborted";
        return false;
    }
    entry.status = delivery.status;
    // Placed before the HEAD case, so a stall right after the head also holds up a reply that has
    // no body.
    if (fault && fault->kind == Kind::stall && fault->bytes == 0) {
        wait_for_release();
        entry.ended = "stopped";
        return false;
    }
    if (delivery.head_only) {
        entry.ended = "complete";
        return true;
    }
    // `limit` is where sending stops. With a length of 1000 and a drop after 300, the head
    // announces 1000, 300 bytes go out and the connection closes.
    std::uint64_t limit = delivery.length;
    bool drop_at_limit = false;
    bool stall_at_limit = false;
    if (fault && fault->kind == Kind::drop_after_bytes && fault->bytes < limit) {
        limit = fault->bytes;
        drop_at_limit = true;
    }
    if (fault && fault->kind == Kind::stall && fault->bytes < limit) {
        limit = fault->bytes;
        stall_at_limit = true;
    }
    std::size_t piece = 64 * 1024;
    // A drip depends on `drip_piece` and not on the kind, so it can be combined with another
    // fault, such as a drop halfway. It also takes precedence over the rate when the piece size is
    // chosen.
    const bool drip = fault && fault->drip_piece > 0;
    if (drip)
        piece = static_cast<std::size_t>(fault->drip_piece);
    else if (rate > 0)
        piece = static_cast<std::size_t>(std::clamp<std::uint64_t>(rate / 50, 1024, 64 * 1024));
    std::vector<char> buffer(piece);
    const auto started = Clock::now();
    std::uint64_t sent = 0;
    while (sent < limit) {
        std::size_t size = static_cast<std::size_t>(std::min<std::uint64_t>(piece, limit - sent));
        delivery.fill(sent, buffer.data(), size);
        if (!send_all(fd, buffer.data(), size)) {
            // Only whole pieces are counted; part of the failed piece may still have reached the
            // client.
            entry.body_bytes = sent;
            entry.ended = "aborted";
            return false;
        }
        sent += size;
        entry.body_bytes = sent;
        if (drip && sent < limit) {
            if (!pause(fault->drip_interval)) {
                entry.ended = "stopped";
                return false;
            }
        } else if (rate > 0) {
            // The due time comes from the total sent since the start, so time spent in sending is
            // made up for and errors do not add up. At 1000000 bytes per second a piece is 20000
            // bytes, and the first one is due after 20 ms.
            auto due = started + std::chrono::microseconds(sent * 1000000 / rate);
            auto now = Clock::now();
            // The cast to milliseconds rounds down, so one more is added to avoid waking before
            // the due time.
            if (due > now && !pause(std::chrono::duration_cast<std::chrono::milliseconds>(due - now) + std::chrono::milliseconds(1))) {
                entry.ended = "stopped";
                return false;
            }
        }
    }
    if (stall_at_limit) {
        wait_for_release();
        entry.ended = "stopped";
        return false;
    }
    if (drop_at_limit) {
        if (fault->reset)
            reset_connection(fd);
        entry.ended = fault->reset ? "reset" : "dropped";
        return false;
    }
    entry.ended = "complete";
    return true;
}

// The order of the checks matters: object requests go to their own log, and control requests come
// before the route faults, so an injected fault cannot block the call that would clear it.
bool StoreServer::answer(Connection& connection, const RecordedRequest& request)
{
    if (request.path.rfind("/private/", 0) == 0)
        return answer_object(connection, request);
    {
        std::lock_guard lock(m_mutex);
        m_route_log.push_back(request);
    }
    if (request.path.rfind("/devcloud/", 0) == 0)
        return answer_control(connection, request);
    // Taking the fault uses up one of its times, whatever the request's method. Kinds other than
    // status are passed on, and `deliver` applies them to the normal reply.
    auto fault = take_route_fault(request.path);
    ObjectRequest entry; // not logged: routes keep their RecordedRequest
    if (fault && fault->kind == ObjectFault::Kind::status) {
        Delivery delivery = Delivery::text(fault->status, fault->body, "application/json");
        if (!fault->location.empty())
            delivery.headers.emplace_back("Location", fault->location);
        return deliver(connection.fd, delivery, fault, entry, 0);
    }
    if (request.path == "/api/v1/store/presign" && request.method == "GET")
        return answer_presign(connection, request, fault);
    std::optional<std::string> document;
    {
        std::lock_guard lock(m_mutex);
        if (auto it = m_documents.find(request.path); it != m_documents.end() && (request.method == "GET" || request.method == "HEAD"))
            document = it->second;
    }
    Delivery delivery = document ? Delivery::text(200, *document, document_type(request.path)) : Delivery::text(404, "not found", "text/plain");
    // A HEAD reply keeps the Content-Length that GET would have.
    delivery.head_only = request.method == "HEAD";
    return deliver(connection.fd, delivery, fault, entry, 0);
}

// Hands out a temporary address for a known key, provided the bearer token passes the check given
// to the constructor.
bool StoreServer::answer_presign(Connection& connection, const RecordedRequest& request, const std::optional<ObjectFault>& fault)
{
    auto reply = [&](int status, const json& body) {
        ObjectRequest entry;
        return deliver(connection.fd, Delivery::text(status, body.dump(), "application/json"), fault, entry, 0);
    };
    auto authorization = request.header("authorization");
    if (!authorization || authorization->rfind("Bearer ", 0) != 0 || !m_token_valid(authorization->substr(7)))
        return reply(401, json { { "error", "invalid token" } });
    auto key = text::percent_decode(query_of(request.target)["key"]);
    json body;
    {
        std::lock_guard lock(m_mutex);
        // A key that is missing from the map or cannot be decoded leaves `body` null and ends in
        // the 404 below. Only keys that are found raise the presign count.
        auto it = key ? m_objects.find(*key) : m_objects.end();
        if (it != m_objects.end()) {
            std::uint64_t n = ++m_presigns;
            std::string address = url() + "/private/" + text::percent_encode(*key) + "?gen=" + std::to_string(m_generation)
                + "&n=" + std::to_string(n) + "&sig=" + signature(*key, m_generation, n);
            // The override lets a test announce a size that differs from what the object really
            // has.
            body = json { { "url", address }, { "size", m_presign_size.value_or(it->second->size) } };
        }
    }
    // The reply is sent after the lock is released, since `deliver` may pause or stall on the same
    // mutex.
    if (body.is_null())
        return reply(404, json { { "error", "no such package" } });
    return reply(200, body);
}

// Ties an address to its key, generation and serial number. The newlines keep the fields apart:
// without them generation 1 with number 23 would hash like generation 12 with number 3. The buffer
// holds 16 hex digits and the terminator.
std::string StoreServer::signature(const std::string& key, std::uint64_t generation, std::uint64_t n) const
{
    char text[17];
    std::snprintf(text, sizeof text, "%016zx", std::hash<std::string> {}(key + "\n" + std::to_string(generation) + "\n" + std::to_string(n)));
    return text;
}

// Handles a presigned download in three steps: log the request and take its fault under the lock,
// deliver without it, then lock again to store the outcome.
bool StoreServer::answer_object(Connection& connection, const RecordedRequest& request)
{
    ObjectRequest entry;
    entry.target = request.target;
    entry.connection = connection.id;
    entry.range = request.header("range");
    entry.authorization = request.header("authorization");
    entry.user_agent = request.header("user-agent");
    auto key = text::percent_decode(request.path.substr(std::string("/private/").size()));
    entry.key = key.value_or("");
    std::optional<std::uint64_t> range_end;
    if (entry.range && entry.range->rfind("bytes=", 0) == 0) {
        std::string spec = entry.range->substr(6);
        size_t dash = spec.find('-');
        if (dash != std::string::npos) {
            // "bytes=500-" gives a start and no end, which means up to the last byte. "bytes=-500"
            // gives no start, so the request is served as if it had no range.
            entry.range_start = number(spec.substr(0, dash));
            range_end = number(spec.substr(dash + 1));
            entry.range_end = range_end;
        }
    }
    auto query = query_of(request.target);
    std::shared_ptr<const Object> object;
    std::optional<ObjectFault> fault;
    bool valid = false;
    std::uint64_t rate = 0;
    std::size_t logged = 0;
    {
        // The address check, the fault and the counters are handled under one lock, so an expiry
        // from another thread falls either wholly before or wholly after this request.
        std::lock_guard lock(m_mutex);
        // Logged on arrival, so a client that has its answer finds its request in the log.
        logged = m_object_log.size();
        m_object_log.push_back(entry);
        if (auto it = m_objects.find(entry.key); key && it != m_objects.end())
            object = it->second;
        auto gen = number(query["gen"]), n = number(query["n"]);
        // The generation must be the current one, so an address from before the last expiry fails
        // even though its signature still matches.
        valid = object && gen && n && *gen == m_generation && query["sig"] == signature(entry.key, *gen, *n);
        // Only requests with a valid address use up a fault; one answered with 403 or 404 leaves
        // the rule for the retry.
        if (object && valid)
            fault = take_object_fault(entry.key, entry.range_start);
        if (fault && fault->kind == ObjectFault::Kind::expire) {
            // This request fails, and so do later ones with any address issued so far, until the
            // client presigns again.
            ++m_generation;
            valid = false;
        }
        rate = m_rate;
        // Counted until the reply ends, including requests that are refused, so the maximum covers
        // all object requests in flight.
        ++m_active_objects;
        m_max_active_objects = std::max(m_max_active_objects, m_active_objects);
    }
    Delivery delivery;
    auto text_body = [&](int status, const std::string& body) { delivery = Delivery::text(status, body, "text/plain"); };
    if (!object) {
        text_body(404, "no such object");
    } else if (!valid) {
        text_body(403, "presigned URL expired");
    } else if (fault && fault->kind == ObjectFault::Kind::status) {
        text_body(fault->status, fault->body);
    } else {
        const std::uint64_t size = object->size;
        std::uint64_t from = 0, length = size;
        delivery.headers = { { "Content-Type", "application/octet-stream" }, { "Accept-Ranges", "bytes" } };
        bool ranged = entry.range_start && !(fault && fault->kind == ObjectFault::Kind::ignore_range);
        if (ranged && *entry.range_start >= size) {
            text_body(416, "");
            delivery.headers.emplace_back("Content-Range", "bytes */" + std::to_string(size));
        } else {
            if (ranged) {
                from = *entry.range_start;
                // An end past the object is cut back: "bytes=900-1999" of 1000 bytes gives last
                // 999, length 100 and "bytes 900-999/1000". A short body of 60 then sends 60 bytes
                // under that same Content-Range, and a long body of 20 extra sends 120.
                std::uint64_t last = std::min(range_end.value_or(size - 1), size - 1);
                length = last - from + 1;
                delivery.status = 206;
                delivery.headers.emplace_back("Content-Range", "bytes " + std::to_string(from) + "-" + std::to_string(last) + "/" + std::to_string(size));
                if (fault && fault->kind == ObjectFault::Kind::short_body)
                    length = std::min(length, fault->bytes);
                if (fault && fault->kind == ObjectFault::Kind::long_body)
                    length += fault->bytes;
            } else {
                delivery.status = 200;
            }
            delivery.length = length;
            // Worked out apart from `length`, which a long body has already raised; it marks where
            // real content ends. In the example above it stays 100, so body bytes 100 to 119 are
            // filler.
            const std::uint64_t range_length = ranged ? std::min(range_end.value_or(size - 1), size - 1) - from + 1 : size;
            delivery.fill = [object, from, range_length](std::uint64_t offset, char* out, std::size_t n) {
                // Past the range asked for (a long body) come bytes no correct download holds.
                std::size_t inside = offset >= range_length ? 0 : static_cast<std::size_t>(std::min<std::uint64_t>(n, range_length - offset));
                object->fill(from + offset, out, inside);
                std::memset(out + inside, 0xEE, n - inside);
            };
        }
    }
    delivery.head_only = request.method == "HEAD";
    bool keep = deliver(connection.fd, delivery, fault, entry, rate);
    std::lock_guard lock(m_mutex);
    --m_active_objects;
    // Replaces the entry made on arrival with the finished one. It is found by index because other
    // requests may have been appended meanwhile.
    m_object_log[logged] = std::move(entry);
    return keep;
}

// Lets a client in another process steer the server with the same operations that the C++ methods
// offer. A successful call without data answers the JSON value null.
bool StoreServer::answer_control(Connection& connection, const RecordedRequest& request)
{
    // Exceptions are switched off, so malformed JSON yields a discarded value. That is not an
    // object, so the rate and fault calls fall through to the 404, while calls that need no body
    // still work.
    json body = json::parse(request.body.empty() ? "{}" : request.body, nullptr, false);
    json answer = nullptr;
    int status = 200;
    if (request.path == "/devcloud/release-stalls") {
        release_stalls();
    } else if (request.path == "/devcloud/expire-urls") {
        expire_presigned_urls();
    } else if (request.path == "/devcloud/clear-faults") {
        clear_faults();
    } else if (request.path == "/devcloud/rate" && body.is_object()) {
        // Leaving the value out means 0, which lifts the limit.
        set_rate_limit(body.value("bytes_per_second", std::uint64_t(0)));
    } else if (request.path == "/devcloud/requests") {
        answer = json::array();
        for (const auto& entry : object_requests()) {
            answer.push_back(json { { "key", entry.key }, { "range", entry.range ? json(*entry.range) : json(nullptr) },
                { "status", entry.status }, { "body_bytes", entry.body_bytes }, { "ended", entry.ended } });
        }
    } else if (request.path == "/devcloud/fault" && body.is_object()) {
        // "drip" maps to the normal kind because `drip_bytes` does the work; without it the reply
        // goes out undisturbed.
        static const std::map<std::string, ObjectFault::Kind> kinds {
            { "status", ObjectFault::Kind::status },
            { "expire", ObjectFault::Kind::expire },
            { "ignore_range", ObjectFault::Kind::ignore_range },
            { "short_body", ObjectFault::Kind::short_body },
            { "long_body", ObjectFault::Kind::long_body },
            { "drop_before_head", ObjectFault::Kind::drop_before_head },
            { "drop_after_bytes", ObjectFault::Kind::drop_after_bytes },
            { "stall", ObjectFault::Kind::stall },
            { "drip", ObjectFault::Kind::normal },
        };
        auto kind = kinds.find(body.value("kind", std::string()));
        if (kind == kinds.end() || !body.contains("key")) {
            status = 400;
            answer = "a fault needs a key and a known kind";
        } else {
            ObjectFault fault;
            fault.kind = kind->second;
            fault.status = body.value("status", 500);
            fault.body = body.value("body", std::string());
            fault.bytes = body.value("bytes", std::uint64_t(0));
            fault.reset = body.value("reset", false);
            fault.after_head = body.value("after_head", false);
            fault.drip_piece = body.value("drip_bytes", std::uint64_t(0));
            fault.drip_interval = std::chrono::milliseconds(body.value("drip_interval_ms", 0));
            std::optional<std::uint64_t> start;
            // Anything but a non-negative integer leaves `start` unset, and the rule then matches
            // requests for any range.
            if (body.contains("range_start") && body["range_start"].is_number_unsigned())
                start = body["range_start"].get<std::uint64_t>();
            inject_object(body["key"].get<std::string>(), start, fault, body.value("times", 1));
        }
    } else {
        status = 404;
        answer = "unknown control";
    }
    ObjectRequest entry;
    return deliver(connection.fd, Delivery::text(status, answer.dump(), "application/json"), std::nullopt, entry, 0);
}

// Rules for a path form a queue: the first one applies until its times run out, then the next
// takes over. A negative count never runs out and keeps the later ones waiting.
std::optional<ObjectFault> StoreServer::take_route_fault(const std::string& path)
{
    std::lock_guard lock(m_mutex);
    auto it = m_route_rules.find(path);
    if (it == m_route_rules.end() || it->second.empty())
        return std::nullopt;
    auto& [fault, times] = it->second.front();
    // Copied first, because `pop_front` destroys the element that `fault` refers to.
    ObjectFault out = fault;
    if (times > 0 && --times == 0)
        it->second.pop_front();
    return out;
}

// The caller must hold `m_mutex`; locking it here would deadlock with `answer_object`. The oldest
// matching rule wins.
std::optional<ObjectFault> StoreServer::take_object_fault(const std::string& key, std::optional<std::uint64_t> range_start)
{
    for (auto it = m_object_rules.begin(); it != m_object_rules.end(); ++it) {
        // A rule without a start matches every request for the key, ranged or not. A rule with one
        // needs exactly that start, so one part of a split download can be made to fail while the
        // others succeed.
        if (it->key != key || (it->range_start && it->range_start != range_start))
            continue;
        ObjectFault out = it->fault;
        // Erasing invalidates the iterator, which is why the function returns right after it.
        if (it->times > 0 && --it->times == 0)
            m_object_rules.erase(it);
        return out;
    }
    return std::nullopt;
}

void StoreServer::set_document(const std::string& path, std::string text)
{
    std::lock_guard lock(m_mutex);
    m_documents[path] = std::move(text);
}

// Registers a generated object and returns its SHA-256, replacing any object under the same key.
// The digest is computed through `fill`, in pieces of 1 MiB, so it matches what is served without
// holding the object in memory.
std::string StoreServer::add_object(const std::string& key, std::uint64_t size, std::uint64_t seed)
{
    auto object = std::make_shared<Object>();
    object->size = size;
    object->seed = seed;
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    EVP_DigestInit_ex(context, EVP_sha256(), nullptr);
    std::vector<char> buffer(1 << 20);
    for (std::uint64_t offset = 0; offset < size; offset += buffer.size()) {
        std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), size - offset));
        object->fill(offset, buffer.data(), n);
        EVP_DigestUpdate(context, buffer.data(), n);
    }
    std::string digest = hex_digest(context);
    EVP_MD_CTX_free(context);
    // Locked only now, so hashing a large object does not hold up running requests.
    std::lock_guard lock(m_mutex);
    m_objects[key] = std::move(object);
    return digest;
}

std::string StoreServer::add_object_bytes(const std::string& key, std::string bytes)
{
    auto object = std::make_shared<Object>();
    object->size = bytes.size();
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    EVP_DigestInit_ex(context, EVP_sha256(), nullptr);
    EVP_DigestUpdate(context, bytes.data(), bytes.size());
    std::string digest = hex_digest(context);
    EVP_MD_CTX_free(context);
    // Moved last: the size and the digest above still need the string.
    object->bytes = std::move(bytes);
    std::lock_guard lock(m_mutex);
    m_objects[key] = std::move(object);
    return digest;
}

// Gives the content a correct download should hold, for comparison. An unknown key throws
// std::out_of_range, and positions past the end read as 0xEE.
std::string StoreServer::object_bytes(const std::string& key, std::uint64_t offset, std::uint64_t length) const
{
    std::shared_ptr<const Object> object;
    {
        std::lock_guard lock(m_mutex);
        object = m_objects.at(key);
    }
    std::string out(static_cast<std::size_t>(length), '\0');
    object->fill(offset, out.data(), out.size());
    return out;
}

// Addresses are checked when a request arrives, so a download already running is not cut off.
void StoreServer::expire_presigned_urls()
{
    std::lock_guard lock(m_mutex);
    ++m_generation;
}

// Changes only the size reported by presign, not the object served; nullopt goes back to the real
// size.
void StoreServer::set_presign_size(std::optional<std::uint64_t> size)
{
    std::lock_guard lock(m_mutex);
    m_presign_size = size;
}

// A positive `times` is the number of requests hit, a negative one lasts until `clear_faults`, and
// zero adds nothing.
void StoreServer::inject_route(const std::string& path, ObjectFault fault, int times)
{
    std::lock_guard lock(m_mutex);
    if (times != 0)
        m_route_rules[path].emplace_back(std::move(fault), times);
}

void StoreServer::inject_object(const std::string& key, std::optional<std::uint64_t> range_start, ObjectFault fault, int times)
{
    std::lock_guard lock(m_mutex);
    if (times != 0)
        m_object_rules.push_back(Rule { key, range_start, std::move(fault), times });
}

// Affects later requests only. A reply in progress works on its own copy of the fault, so a
// stalled one still needs `release_stalls`.
void StoreServer::clear_faults()
{
    std::lock_guard lock(m_mutex);
    m_object_rules.clear();
    m_route_rules.clear();
}

// Ends the stalls waiting at this moment. Raising the epoch is what makes their condition true; a
// notify alone would send them back to sleep. Released replies do not resume: their connections
// are closed.
void StoreServer::release_stalls()
{
    {
        std::lock_guard lock(m_mutex);
        ++m_release_epoch;
    }
    m_wake.notify_all();
}

// Zero means no limit. Each object request reads the rate once on arrival, so running downloads
// keep the old one, and the limit applies to each reply by itself, not to their sum.
void StoreServer::set_rate_limit(std::uint64_t bytes_per_second)
{
    std::lock_guard lock(m_mutex);
    m_rate = bytes_per_second;
}

// Returns a copy in order of arrival. An entry whose reply is still running shows only what was
// known when the request came in.
std::vector<ObjectRequest> StoreServer::object_requests() const
{
    std::lock_guard lock(m_mutex);
    return m_object_log;
}

// Covers documents, presign and control calls, but not object downloads, which have a log of their
// own. The path is compared without the query.
std::vector<RecordedRequest> StoreServer::requests(const std::string& path) const
{
    std::lock_guard lock(m_mutex);
    std::vector<RecordedRequest> out;
    for (const auto& request : m_route_log) {
        if (request.path == path)
            out.push_back(request);
    }
    return out;
}

std::size_t StoreServer::presign_count() const
{
    std::lock_guard lock(m_mutex);
    return m_presigns;
}

std::size_t StoreServer::max_concurrent_objects() const
{
    std::lock_guard lock(m_mutex);
    return m_max_active_objects;
}

// The highest number of replies that hung at the same time; unlike `stalled_now` it does not fall
// after a release.
std::size_t StoreServer::most_stalled_at_once() const
{
    std::lock_guard lock(m_mutex);
    return m_most_stalled;
}

// Lets a test wait until the expected stalls are in place before it calls `release_stalls`, which
// would miss any that begin later.
std::size_t StoreServer::stalled_now() const
{
    std::lock_guard lock(m_mutex);
    return m_stalled;
}

} // namespace vendelo::test
