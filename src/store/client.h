// The one HTTP client of the Store code (no user agent, 10 seconds to connect, no
// limit on a whole request unless the caller sets one, but a transfer that receives
// no byte for 30 seconds ends as if the peer had broken it off), the store API's
// presigned addresses, and the waits between tries of a download request.
//
// Its error texts are the client's short ones, each naming the address:
// "error sending request for url (A)" when no reply head arrived, "request or
// response body error for url (A)" when the body broke off, "error decoding
// response body for url (A)" when the body is not what was expected.
#pragma once

#include "core/app.h"
#include "net/http_client.h"
#include "util/result.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vendelo::store {

inline constexpr std::uint64_t CHUNK_SIZE = 8 * 1024 * 1024;
inline constexpr std::size_t MAX_WORKERS = 6;
inline constexpr unsigned MAX_ATTEMPTS = 3;

// The pace of downloads. Tests shorten the waits and watch them through `sleep`.
struct DownloadTiming {
    std::array<std::chrono::milliseconds, 2> backoff { std::chrono::milliseconds(300), std::chrono::milliseconds(800) };
    std::chrono::milliseconds progress_interval { 100 };
    // A request that receives nothing for this long ends: no reply when no head had
    // come, a broken body after one (0: never).
    std::chrono::milliseconds stall_limit { 30000 };
    // Spends the wait between two tries; empty: the calling thread sleeps.
    std::function<void(std::chrono::milliseconds)> sleep;
};

struct StoreSettings {
    std::string api_origin;    // the store API, no trailing "/"
    std::string bucket_origin; // the public bucket, no trailing "/"
    long connect_limit_ms = 10000;
    long document_limit_ms = 8000;      // the whole request for store.velk
    std::optional<std::string> ca_file; // none: the system's certificates (benchmarks only)
    DownloadTiming timing;
};

// How one request ended.
enum class Ending {
    complete, // the whole reply arrived
    no_reply, // no complete reply head: the request counts as not sent
    broke,    // the head arrived, the body broke off
    stopped,  // the caller's head or body callback, or keep_going, ended it
};

// Whether a request's answer is trusted (the update manifest and build, the Store list):
// then its address and every redirect hop are held to https or loopback, and a hop that
// is not ends the request as one that got no reply.
enum class Hops {
    any,
    secure_only,
};

struct Exchange {
    Ending ending = Ending::no_reply;
    long status = 0; // once the head arrived
};

class StoreClient {
public:
    explicit StoreClient(StoreSettings settings);
    // VENDELO_STORE_API_URL and VENDELO_BUCKET_URL, or the built-in origins.
    static std::shared_ptr<StoreClient> from_environment();
    // The App's one Store client, built from the environment on first use; tests put
    // their own in first.
    static const StoreClient& of(App& app);

    const StoreSettings& settings() const { return m_settings; }

    using Head = std::function<bool(long status)>;
    using Body = std::function<bool(const char* data, std::size_t size)>;
    // A GET of `url`. `head` sees the status of the final reply before any body byte
    // (false: read no further); `body` gets the pieces as they come (false: stop).
    // `keep_going` is asked while the transfer waits too (false: stop), and ends it at once.
    Exchange get(const std::string& url, const std::vector<std::pair<std::string, std::string>>& headers,
        std::optional<long> limit_ms, const Head& head, const Body& body, const std::function<bool()>& keep_going = {},
        Hops hops = Hops::any, net::HttpSession* session = nullptr) const;
    // Requests sent through one session share its connections (a chunk worker's).
    net::HttpSession session() const { return net::HttpSession(m_http); }

    // The status and whole body of a 2xx reply; any other status without its body.
    struct TextReply {
        long status = 0;
        std::string body;
    };
    Result<TextReply> get_text(const std::string& url, const std::vector<std::pair<std::string, std::string>>& headers,
        std::optional<long> limit_ms = std::nullopt, Hops hops = Hops::any) const;

    // The Content-Length of a HEAD answer, whatever its status; none when the request
    // fails or the answer has none.
    std::optional<std::uint64_t> content_length(const std::string& url, Hops hops = Hops::any) const;

    // The wait after `attempt` failed tries: 300 ms for 0 and 1, 800 ms from 2 on.
    std::chrono::milliseconds retry_backoff(unsigned attempt) const;
    void wait_before_retry(unsigned attempt) const;

private:
    StoreSettings m_settings;
    net::HttpClient m_http;
};

std::string send_error_text(std::string_view url);
std::string body_error_text(std::string_view url);
std::string decode_error_text(std::string_view url);
// "HTTP status client error (404 Not Found) for url (A)", "... server error ..." from 500.
std::string status_error_text(long status, std::string_view url);

struct PresignResponse {
    std::string url;
    std::uint64_t size = 0;
};
// Reads {"url": text, "size": unsigned} (or [url, size]); strict, a repeated member refused.
Result<PresignResponse> read_presign_response(std::string_view body);

// Asks the store API for a presigned address of the package `key` with the signed-in
// user's access token: "presign failed: HTTP <status>" for a refused request.
Result<PresignResponse> presign_url(const StoreClient& client, std::string_view key, std::string_view access_token);

} // namespace vendelo::store
