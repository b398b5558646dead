/*
 * Carries the store's HTTP traffic: streamed downloads, short text replies, size queries and the
 * presign call. StoreClient::get is the common streaming path; it sorts each transfer into
 * complete, stopped, broke or no_reply, and get_text turns these into texts and errors.
 * presign_url builds on get_text to obtain a temporary address. Waiting between tries is offered
 * here, but the retry loop belongs to the caller.
 */
#include "store/client.h"

#include "core/app.h"
#include "net/endpoints.h"
#include "util/json_read.h"
#include "util/text.h"

#include <thread>

namespace vendelo::store {

namespace {

net::HttpClientSettings http_settings(const StoreSettings& settings)
{
    net::HttpClientSettings out;
    out.connect_timeout_ms = settings.connect_limit_ms;
    out.ca_file = settings.ca_file;
    return out;
}

// Whether a request whose last byte came at `last` may wait on (a limit of 0: always).
bool within_stall_limit(std::chrono::milliseconds limit, std::chrono::steady_clock::time_point last)
{
    return limit.count() <= 0 || std::chrono::steady_clock::now() - last < limit;
}

} // namespace

// m_http is built from m_settings because the parameter has already been moved from. This needs
// m_settings to be declared before m_http, since members are initialised in declaration order.
StoreClient::StoreClient(StoreSettings settings)
    : m_settings(std::move(settings)), m_http(http_settings(m_settings))
{
}

std::shared_ptr<StoreClient> StoreClient::from_environment()
{
    StoreSettings settings;
    settings.api_origin = net::store_api_url();
    settings.bucket_origin = net::bucket_url();
    return std::make_shared<StoreClient>(std::move(settings));
}

const StoreClient& StoreClient::of(App& app)
{
    return app.shared<StoreClient>([] { return from_environment(); });
}

// Calls head with the status, then body with each piece; either ends the transfer by returning
// false. Empty callbacks accept everything. An HTTP error status is no failure here: the caller
// judges exchange.status. With no session given, the client's own m_http sends the request.
Exchange StoreClient::get(const std::string& url, const std::vector<std::pair<std::string, std::string>>& headers,
    std::optional<long> limit_ms, const Head& head, const Body& body, const std::function<bool()>& keep_going, Hops hops,
    net::HttpSession* session) const
{
    net::HttpRequest request;
    request.url = url;
    request.secure_hops_only = hops == Hops::secure_only;
    request.headers = headers;
    request.timeout_ms = limit_ms;
    bool stopped = false;
    const auto stall_limit = m_settings.timing.stall_limit;
    // The clock starts before the sending, so connecting and waiting for the head count towards
    // the stall limit. Each head or body piece restarts it, so a slow but steady transfer may run
    // longer than the limit.
    auto last_byte = std::chrono::steady_clock::now();
    // Asked on the sending thread, as the sinks are.
    request.keep_going = [&] {
        if (keep_going && !keep_going()) {
            stopped = true;
            return false;
        }
        // A stall is not the caller's stop: it ends as a broken transfer.
        return within_stall_limit(stall_limit, last_byte);
    };
    Exchange exchange;
    bool head_seen = false;
    net::HttpClient::BodySink on_body = [&](const char* data, size_t size) {
        last_byte = std::chrono::steady_clock::now();
        if (body && !body(data, size)) {
            stopped = true;
            return false;
        }
        return true;
    };
    net::HttpClient::HeadSink on_head = [&](long status, const std::vector<std::pair<std::string, std::string>>&) {
        last_byte = std::chrono::steady_clock::now();
        head_seen = true;
        exchange.status = status;
        if (head && !head(status)) {
            stopped = true;
            return false;
        }
        return true;
    };
    // The callbacks refer to locals of this function, so they must not be called after
    // send_streaming returns.
    auto result = session ? session->send_streaming(request, on_body, on_head) : m_http.send_streaming(request, on_body, on_head);
    // stopped is tested before head_seen, because a refusal by the caller also makes the send
    // fail. A 404 refused by head thus ends as stopped with its status kept, while a connection
    // lost after the head ends as broke.
    if (result.ok())
        exchange.ending = Ending::complete;
    else if (stopped)
        exchange.ending = Ending::stopped;
    else
        exchange.ending = head_seen ? Ending::broke : Ending::no_reply;
    return exchange;
}

// Errors stand for transport trouble only. A status outside 200 to 299 comes back as a reply with
// an empty body, so callers must check the status themselves.
Result<StoreClient::TextReply> StoreClient::get_text(const std::string& url,
    const std::vector<std::pair<std::string, std::string>>& headers, std::optional<long> limit_ms, Hops hops) const
{
    std::string body;
    Exchange exchange = get(
        url, headers, limit_ms, [](long status) { return status >= 200 && status <= 299; },
        [&](const char* data, std::size_t size) {
            body.append(data, size);
            return true;
        },
        {}, hops);
    switch (exchange.ending) {
    case Ending::no_reply:
        return Error(send_error_text(url));
    case Ending::broke:
        return Error(body_error_text(url));
    // No keep_going is passed and the body sink never refuses, so only the status test can lead
    // here.
    case Ending::stopped:
        return TextReply { exchange.status, {} };
    case Ending::complete:
        break;
    }
    return TextReply { exchange.status, std::move(body) };
}

std::optional<std::uint64_t> StoreClient::content_length(const std::string& url, Hops hops) const
{
    net::HttpRequest request;
    request.method = "HEAD";
    request.url = url;
    request.secure_hops_only = hops == Hops::secure_only;
    const auto sent = std::chrono::steady_clock::now();
    // No progress is tracked here, so the limit covers the whole request, counted from its start.
    request.keep_going = [this, sent] { return within_stall_limit(m_settings.timing.stall_limit, sent); };
    auto reply = m_http.send(request);
    if (!reply.ok())
        return std::nullopt;
    auto length = reply.value().header("content-length");
    if (!length)
        return std::nullopt;
    std::string_view digits = text::trim(*length);
    // Nineteen digits at most keeps stoull in range: the largest such number, 9999999999999999999,
    // is below the 64-bit maximum of 18446744073709551615. Signs, inner blanks and other text give
    // no length.
    if (digits.empty() || digits.size() > 19 || digits.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    return std::stoull(std::string(digits));
}

std::chrono::milliseconds StoreClient::retry_backoff(unsigned attempt) const
{
    const auto& table = m_settings.timing.backoff;
    // Attempts count from 1, and 0 is treated like 1. With a table of three waits, attempt 2 takes
    // the second and attempt 5 stays at the third. The table must not be empty, or size() - 1
    // would wrap round.
    std::size_t index = attempt == 0 ? 0 : attempt - 1;
    return table[index < table.size() ? index : table.size() - 1];
}

void StoreClient::wait_before_retry(unsigned attempt) const
{
    auto wait = retry_backoff(attempt);
    // A sleep function in the settings replaces the real wait. The real one blocks the thread for
    // its full length, so callers check for cancellation afterwards.
    if (m_settings.timing.sleep)
        m_settings.timing.sleep(wait);
    else
        std::this_thread::sleep_for(wait);
}

std::string send_error_text(std::string_view url) { return "error sending request for url (" + std::string(url) + ")"; }
std::string body_error_text(std::string_view url) { return "request or response body error for url (" + std::string(url) + ")"; }
std::string status_error_text(long status, std::string_view url)
{
    // 503 is worded as a server error and 404 as a client error.
    return std::string("HTTP status ") + (status >= 500 ? "server" : "client") + " error (" + net::status_text(status) + ") for url (" + std::string(url) + ")";
}
std::string decode_error_text(std::string_view url) { return "error decoding response body for url (" + std::string(url) + ")"; }

Result<PresignResponse> read_presign_response(std::string_view body)
{
    auto parsed = parse_json_keeping_duplicates(body);
    if (!parsed.ok())
        return parsed.release_error();
    PresignResponse response;
    RecordReader record("PresignResponse");
    // Both fields are required, so a reply without a url or a size is an error and not a
    // half-filled response.
    record.required("url", response.url).required("size", response.size);
    TRY_STATUS(record.read(parsed.value()));
    return response;
}

Result<PresignResponse> presign_url(const StoreClient& client, std::string_view key, std::string_view access_token)
{
    // The key is encoded so that a character such as & in it cannot start another query parameter.
    std::string url = client.settings().api_origin + "/api/v1/store/presign?key=" + text::percent_encode(key);
    // The bearer token travels in a header and not in the url, so the error texts that quote the
    // url do not show it. TRY hands a transport error on unchanged.
    auto reply = TRY(client.get_text(url, { { "Authorization", "Bearer " + std::string(access_token) } }, std::nullopt, Hops::secure_only));
    if (reply.status < 200 || reply.status > 299)
        return Error("presign failed: HTTP " + net::status_text(reply.status));
    auto response = read_presign_response(reply.body);
    // The parser's own message is replaced by one that names the url.
    if (!response.ok())
        return Error(decode_error_text(url));
    return response;
}

} // namespace vendelo::store
