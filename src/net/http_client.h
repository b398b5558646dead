// A small HTTP client over libcurl. Only http and https are spoken (redirects
// included, and a request made over https is never redirected to plain http); a reply whose head or body is cut short is a failure, never a
// success with what arrived. A request whose answer is trusted is held to https or
// loopback http at its address and at every redirect hop. One request per call; a fresh easy handle each time,
// so a client object holds only its settings and may be used from any thread. An
// HttpSession keeps its handle (and connections) for the requests of one thread.
#pragma once

#include "util/result.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vendelo::net {

// The schemes a redirect of a request for `url` may go to, in libcurl's list form.
const char* allowed_redirect_protocols(std::string_view url);

struct HttpRequest {
    std::string method = "GET";
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    std::optional<std::string> body;
    // Limits of this request, overriding the client's when set (milliseconds).
    std::optional<long> timeout_ms;
    std::optional<long> connect_timeout_ms;
    // Asked now and then while the transfer runs, also while it waits for bytes that do
    // not come; false ends it with "transfer aborted" (a cancelled download).
    std::function<bool()> keep_going;
    // The answer decides what runs or is trusted (the update manifest and build, the Store
    // list, the catalog): the address and every redirect hop must pass is_secure_origin,
    // else the request ends before anything is sent there with "refused an address that is
    // neither https nor loopback: <url>".
    bool secure_hops_only = false;
};

struct HttpResponse {
    long status = 0;
    std::vector<std::pair<std::string, std::string>> headers; // of the final reply, names as sent
    std::string body;                                         // empty when a body sink took it

    bool ok() const { return status >= 200 && status <= 299; }
    // The first header of that name (ASCII case-insensitive), if any.
    std::optional<std::string> header(std::string_view name) const;
};

struct HttpClientSettings {
    std::optional<std::string> user_agent; // none: no User-Agent header at all
    long timeout_ms = 0;                   // whole request; 0 = no limit
    long connect_timeout_ms = 0;           // connection set-up; 0 = libcurl's default
    bool follow_redirects = true;
    // The certificates trusted instead of the system's (a benchmark's own TLS server).
    std::optional<std::string> ca_file = std::nullopt;
};

class HttpClient {
public:
    explicit HttpClient(HttpClientSettings settings = {}) : m_settings(std::move(settings)) {}

    // Errors carry libcurl's description ("Timeout was reached: Operation timed out after
    // 300 milliseconds with 0 bytes received", "Couldn't connect to server", ...).
    // A status outside 2xx is not an error here; callers word their own texts.
    Result<HttpResponse> send(const HttpRequest&) const;

    // The same, handing the body to `sink` as it arrives (downloads); returning false
    // from the sink aborts the transfer with "transfer aborted".
    using BodySink = std::function<bool(const char* data, size_t size)>;
    // Called once the head of the final reply is in, before any body byte reaches the sink
    // (also when the body then stalls or breaks off, so the caller knows the status).
    using HeadSink = std::function<bool(long status, const std::vector<std::pair<std::string, std::string>>& headers)>;
    Result<HttpResponse> send_streaming(const HttpRequest&, const BodySink& body, const HeadSink& head = {}) const;

    const HttpClientSettings& settings() const { return m_settings; }

private:
    HttpClientSettings m_settings;
};

// Requests one after another from one thread over kept connections (a download worker's
// chunks): libcurl's handle, and in the window the request helper's child, live as long
// as the session, so its requests share connections and TLS sessions instead of setting
// up one each. A request that ended early (stopped by a sink, cut off) gives up the
// helper's child; the next one starts another. Errors are the client's.
class HttpSession {
public:
    explicit HttpSession(const HttpClient& client);
    ~HttpSession();
    HttpSession(HttpSession&&) noexcept;
    HttpSession(const HttpSession&) = delete;
    HttpSession& operator=(const HttpSession&) = delete;

    Result<HttpResponse> send_streaming(const HttpRequest&, const HttpClient::BodySink& body, const HttpClient::HeadSink& head = {});

private:
    struct Kept;
    HttpClientSettings m_settings;
    std::unique_ptr<Kept> m_kept;
};

// "404 Not Found": the code, a space and the standard reason phrase, or "<unknown status code>".
std::string status_text(long code);
// The standard reason phrase, or nothing.
std::optional<std::string> reason_phrase(long code);

} // namespace vendelo::net
