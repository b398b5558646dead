#include "net/request_helper.h"

#include "net/local_transfer.h"

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace vendelo::net {

namespace {

// The socket to the helper, set once before any other thread exists; sends on it are
// serialised by the lock. -1: requests run in this process.
int g_control = -1;
std::mutex g_control_lock;

// Between the window and a request's child: frames of one kind byte, a 32-bit length and
// the payload. The window sends one request frame; the child answers with the final
// reply's head (status and headers, also what the response carries), body frames and an
// empty done frame, or a failed frame with the error's text.
enum class Kind : char {
    request = 'Q',
    head = 'H',
    body = 'B',
    done = 'D',
    failed = 'E',
};
constexpr size_t frame_header = 5;
constexpr uint32_t largest_frame = 1u << 30;

class Writer {
public:
    void number(int64_t value) { m_out.append(reinterpret_cast<const char*>(&value), sizeof value); }
    void text(std::string_view value)
    {
        number(static_cast<int64_t>(value.size()));
        m_out.append(value);
    }
    void optional_text(const std::optional<std::string>& value)
    {
        number(value ? 1 : 0);
        if (value)
            text(*value);
    }
    void optional_number(const std::optional<long>& value)
    {
        number(value ? 1 : 0);
        if (value)
            number(*value);
    }
    void headers(const std::vector<std::pair<std::string, std::string>>& list)
    {
        number(static_cast<int64_t>(list.size()));
        for (const auto& [name, value] : list) {
            text(name);
            text(value);
        }
    }
    std::string take() { return std::move(m_out); }

private:
    std::string m_out;
};

// Reads what a Writer wrote; any shortfall leaves it failed and the values zero.
class Reader {
public:
    explicit Reader(std::string_view in) : m_in(in) {}

    bool ok() const { return m_ok; }
    int64_t number()
    {
        int64_t value = 0;
        if (m_in.size() - m_at < sizeof value) {
            m_ok = false;
            return 0;
        }
        std::memcpy(&value, m_in.data() + m_at, sizeof value);
        m_at += sizeof value;
        return value;
    }
    std::string text()
    {
        int64_t size = number();
        if (!m_ok || size < 0 || static_cast<uint64_t>(size) > m_in.size() - m_at) {
            m_ok = false;
            return {};
        }
        std::string value(m_in.substr(m_at, static_cast<size_t>(size)));
        m_at += static_cast<size_t>(size);
        return value;
    }
    std::optional<std::string> optional_text()
    {
        if (number() != 1)
            return std::nullopt;
        return text();
    }
    std::optional<long> optional_number()
    {
        if (number() != 1)
            return std::nullopt;
        return static_cast<long>(number());
    }
    std::vector<std::pair<std::string, std::string>> headers()
    {
        std::vector<std::pair<std::string, std::string>> list;
        int64_t count = number();
        for (int64_t i = 0; m_ok && i < count; ++i) {
            std::string name = text();
            std::string value = text();
            list.emplace_back(std::move(name), std::move(value));
        }
        return list;
    }

private:
    std::string_view m_in;
    size_t m_at = 0;
    bool m_ok = true;
};

bool write_all(int fd, const char* data, size_t size)
{
    while (size > 0) {
        ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool send_frame(int fd, Kind kind, std::string_view payload)
{
    if (payload.size() > largest_frame)
        return false;
    char header[frame_header];
    header[0] = static_cast<char>(kind);
    auto size = static_cast<uint32_t>(payload.size());
    std::memcpy(header + 1, &size, sizeof size);
    return write_all(fd, header, sizeof header) && write_all(fd, payload.data(), payload.size());
}

// Frames from a stream socket, as they complete.
class FrameReader {
public:
    explicit FrameReader(int fd) : m_fd(fd) {}

    // Reads what is there (blocking until something is); false at the end of the stream
    // or on an error.
    bool fill()
    {
        char chunk[64 * 1024];
        for (;;) {
            ssize_t n = ::recv(m_fd, chunk, sizeof chunk, 0);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            m_buffer.append(chunk, static_cast<size_t>(n));
            return true;
        }
    }
    // The next complete frame, if one is in; `bad` is set for a frame no writer makes.
    bool next(Kind& kind, std::string& payload, bool& bad)
    {
        if (m_buffer.size() - m_at < frame_header)
            return false;
        uint32_t size = 0;
        std::memcpy(&size, m_buffer.data() + m_at + 1, sizeof size);
        if (size > largest_frame) {
            bad = true;
            return false;
        }
        if (m_buffer.size() - m_at - frame_header < size)
            return false;
        kind = static_cast<Kind>(m_buffer[m_at]);
        payload.assign(m_buffer, m_at + frame_header, size);
        m_at += frame_header + size;
        if (m_at == m_buffer.size()) {
            m_buffer.clear();
            m_at = 0;
        }
        return true;
    }

private:
    int m_fd;
    std::string m_buffer;
    size_t m_at = 0;
};

std::string encode_request(const HttpClientSettings& settings, const HttpRequest& request)
{
    Writer w;
    w.optional_text(settings.user_agent);
    w.number(settings.timeout_ms);
    w.number(settings.connect_timeout_ms);
    w.number(settings.follow_redirects ? 1 : 0);
    w.optional_text(settings.ca_file);
    w.text(request.method);
    w.text(request.url);
    w.headers(request.headers);
    w.optional_text(request.body);
    w.optional_number(request.timeout_ms);
    w.optional_number(request.connect_timeout_ms);
    w.number(request.secure_hops_only ? 1 : 0);
    return w.take();
}

bool decode_request(std::string_view payload, HttpClientSettings& settings, HttpRequest& request)
{
    Reader r(payload);
    settings.user_agent = r.optional_text();
    settings.timeout_ms = static_cast<long>(r.number());
    settings.connect_timeout_ms = static_cast<long>(r.number());
    settings.follow_redirects = r.number() == 1;
    settings.ca_file = r.optional_text();
    request.method = r.text();
    request.url = r.text();
    request.headers = r.headers();
    request.body = r.optional_text();
    request.timeout_ms = r.optional_number();
    request.connect_timeout_ms = r.optional_number();
    request.secure_hops_only = r.number() == 1;
    return r.ok();
}

std::string encode_head(long status, const std::vector<std::pair<std::string, std::string>>& headers)
{
    Writer w;
    w.number(status);
    w.headers(headers);
    return w.take();
}

// A request's child: reads a request, sends it from here and streams the reply back, then
// waits for the next one on the same socket (a session's), keeping libcurl's handle and
// its connections. The window closing its end (it gave up, or is done) ends the child.
[[noreturn]] void serve(int fd)
{
    ::signal(SIGPIPE, SIG_IGN);
    FrameReader frames(fd);
    KeptHandle kept;
    for (;;) {
        Kind kind {};
        std::string payload;
        bool bad = false;
        while (!frames.next(kind, payload, bad)) {
            if (bad || !frames.fill())
                ::_exit(bad ? 1 : 0);
        }
        HttpClientSettings settings;
        HttpRequest request;
        if (kind != Kind::request || !decode_request(payload, settings, request))
            ::_exit(1);
        // The window sends nothing while a request runs: anything to read is its end closing.
        request.keep_going = [fd] {
            pollfd p { fd, POLLIN, 0 };
            return ::poll(&p, 1, 0) == 0;
        };
        auto body = [fd](const char* data, size_t size) { return send_frame(fd, Kind::body, std::string_view(data, size)); };
        auto head = [fd](long status, const std::vector<std::pair<std::string, std::string>>& headers) {
            return send_frame(fd, Kind::head, encode_head(status, headers));
        };
        // The transfer reports the head to its sink before it succeeds, so the done frame
        // needs to carry nothing.
        auto result = transfer_here(settings, request, body, head, &kept);
        bool answered = result.ok() ? send_frame(fd, Kind::done, {}) : send_frame(fd, Kind::failed, result.error().message());
        if (!answered)
            ::_exit(0);
    }
}

// One byte with room for one descriptor beside it: how the window hands a request's
// socket to the helper. Built in place (no allocation: the helper receives into one).
struct DescriptorMessage {
    char byte = 0;
    iovec io { &byte, 1 };
    alignas(cmsghdr) char space[CMSG_SPACE(sizeof(int))] = {};
    msghdr message {};

    DescriptorMessage()
    {
        message.msg_iov = &io;
        message.msg_iovlen = 1;
        message.msg_control = space;
        message.msg_controllen = sizeof space;
    }
    DescriptorMessage(const DescriptorMessage&) = delete;
    DescriptorMessage& operator=(const DescriptorMessage&) = delete;
};

// A request's socket handed over by the window, or -1 once the window's end is closed.
int receive_socket(int control)
{
    for (;;) {
        DescriptorMessage m;
        ssize_t n = ::recvmsg(control, &m.message, MSG_CMSG_CLOEXEC);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return -1;
        cmsghdr* header = CMSG_FIRSTHDR(&m.message);
        if (!header || header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS)
            continue;
        int fd = -1;
        std::memcpy(&fd, CMSG_DATA(header), sizeof fd);
        return fd;
    }
}

// The helper: one thread, forking a child per request, until the window goes. It is a
// fork of a process that may have had other threads (the engine's memory scavenger starts
// before `main`), so until it forks again it calls only what is safe after such a fork
// (system calls, no allocation); each child is the fork of a single-threaded process.
[[noreturn]] void run_helper(int control, pid_t window)
{
    ::prctl(PR_SET_NAME, "vendelo-net");
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != window)
        ::_exit(0);
    // Children are reaped by the system; nobody waits for them.
    ::signal(SIGCHLD, SIG_IGN);
    for (;;) {
        int fd = receive_socket(control);
        if (fd < 0)
            ::_exit(0);
        pid_t child = ::fork();
        if (child == 0) {
            ::close(control);
            serve(fd);
        }
        // A failed fork closes the request's socket unanswered: the window reports it.
        ::close(fd);
    }
}

bool hand_over(int fd)
{
    DescriptorMessage m;
    cmsghdr* header = CMSG_FIRSTHDR(&m.message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(sizeof fd);
    std::memcpy(CMSG_DATA(header), &fd, sizeof fd);
    std::lock_guard lock(g_control_lock);
    for (;;) {
        ssize_t n = ::sendmsg(g_control, &m.message, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        return n == 1;
    }
}

} // namespace

bool start_request_helper()
{
    if (g_control >= 0)
        return true;
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0)
        return false;
    pid_t window = ::getpid();
    pid_t pid = ::fork();
    if (pid < 0) {
        ::close(ends[0]);
        ::close(ends[1]);
        return false;
    }
    if (pid == 0) {
        ::close(ends[0]);
        run_helper(ends[1], window);
    }
    ::close(ends[1]);
    g_control = ends[0];
    return true;
}

bool request_helper_running() { return g_control >= 0; }

HelperSession::~HelperSession()
{
    if (fd >= 0)
        ::close(fd);
}

namespace {

// A new child for a request (or session): the window's end of its socket, or -1 when the
// helper is gone.
int open_child()
{
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        return -2;
    bool handed = hand_over(ends[1]);
    ::close(ends[1]);
    if (!handed) {
        ::close(ends[0]);
        return -1;
    }
    return ends[0];
}

// One request on a child's socket: the reply as the child streams it. `answered` is set
// when the child's done or failed frame arrived, so the socket may carry another request.
Result<HttpResponse> exchange(int fd, const HttpClientSettings& settings, const HttpRequest& request, const HttpClient::BodySink& body,
    const HttpClient::HeadSink& head, bool& answered)
{
    const Error stopped("the request helper stopped");
    answered = false;
    if (!send_frame(fd, Kind::request, encode_request(settings, request)))
        return stopped;

    using Clock = std::chrono::steady_clock;
    constexpr auto ask_every = std::chrono::milliseconds(100);
    auto last_asked = Clock::now();
    FrameReader frames(fd);
    HttpResponse response;
    bool head_seen = false;
    Kind kind {};
    std::string payload;
    for (;;) {
        bool bad = false;
        while (frames.next(kind, payload, bad)) {
            switch (kind) {
            case Kind::head: {
                Reader r(payload);
                response.status = static_cast<long>(r.number());
                response.headers = r.headers();
                if (!r.ok())
                    return stopped;
                head_seen = true;
                if (head && !head(response.status, response.headers))
                    return Error("transfer aborted");
                break;
            }
            case Kind::body:
                if (body) {
                    if (!body(payload.data(), payload.size()))
                        return Error("transfer aborted");
                } else {
                    response.body.append(payload);
                }
                break;
            case Kind::done:
                if (!head_seen)
                    return stopped;
                answered = true;
                return response;
            case Kind::failed:
                answered = true;
                return Error(payload);
            default:
                return stopped;
            }
        }
        if (bad)
            return stopped;
        if (request.keep_going && Clock::now() - last_asked >= ask_every) {
            last_asked = Clock::now();
            if (!request.keep_going())
                return Error("transfer aborted");
        }
        pollfd p { fd, POLLIN, 0 };
        int ready = ::poll(&p, 1, static_cast<int>(ask_every.count()));
        if (ready < 0 && errno != EINTR)
            return stopped;
        if (ready > 0 && !frames.fill())
            return stopped;
    }
}

} // namespace

Result<HttpResponse> send_through_helper(const HttpClientSettings& settings, const HttpRequest& request,
    const HttpClient::BodySink& body, const HttpClient::HeadSink& head, HelperSession* session, KeptHandle* here)
{
    HelperSession single;
    HelperSession& use = session ? *session : single;
    if (use.fd < 0) {
        use.fd = open_child();
        if (use.fd == -2) {
            use.fd = -1;
            return Error(std::string("cannot reach the request helper: ") + std::strerror(errno));
        }
        if (use.fd < 0) {
            // The helper is gone (killed from outside): it cannot be forked again from a
            // process with threads, so the window sends its requests itself from now on.
            static std::once_flag said;
            std::call_once(said, [] { std::fputs("vendelo: the request helper is gone; requests now run in the window\n", stderr); });
            return transfer_here(settings, request, body, head, here);
        }
    }
    bool answered = false;
    auto result = exchange(use.fd, settings, request, body, head, answered);
    // A child stopped mid-reply is told so by its socket closing; the next request gets a new one.
    if (!answered || !session) {
        ::close(use.fd);
        use.fd = -1;
    }
    return result;
}

} // namespace vendelo::net
