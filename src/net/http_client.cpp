/*
 * Sends HTTP requests through libcurl and returns the reply or streams it to the caller's sinks. A
 * request goes to the request helper while that is running, otherwise to transfer_here, which sets
 * up a handle and blocks in easy_perform. During that call libcurl runs the on_ callbacks, which
 * share one Transfer on transfer_here's stack; a callback that stops the transfer leaves the
 * reason there, and transfer_here reads it afterwards to choose the error. HttpSession takes the
 * same two paths but keeps its handle between calls, so open connections can be used again.
 */
#include "net/http_client.h"

#include "net/curl_library.h"
#include "net/local_transfer.h"
#include "net/request_helper.h"
#include "net/secure_origin.h"
#include "util/text.h"

#include <cstdio>
#include <memory>

namespace vendelo::net {

namespace {

// State of one request, shared by the libcurl callbacks. The sink and keep_going pointers are
// borrowed from the arguments of transfer_here, so a Transfer must not outlive that call.
struct Transfer {
    const HttpClient::BodySink* body_sink = nullptr;
    const HttpClient::HeadSink* head_sink = nullptr;
    const std::function<bool()>* keep_going = nullptr;
    const CurlLibrary* lib = nullptr;
    CURL* curl = nullptr;
    HttpResponse response;
    bool follow_redirects = true;
    long head_status = 0;       // from the status line of the head being read
    bool head_complete = false; // the blank line that ends the final reply's head arrived
    bool head_reported = false;
    bool aborted_by_sink = false;
    bool secure_hops_only = false;
    std::optional<std::string> refused; // the hop that secure_hops_only turned away
};

// Reads the digits after the first space: "HTTP/1.1 206 Partial Content" gives 206 and "HTTP/2
// 200" gives 200. A line without a space, or without a digit right after it, gives 0.
long status_of_line(std::string_view line)
{
    size_t space = line.find(' ');
    long code = 0;
    for (size_t i = space == std::string_view::npos ? line.size() : space + 1; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i)
        code = code * 10 + (line[i] - '0');
    return code;
}

// Hands the head to the head sink once; false when the sink stops the transfer.
bool report_head(Transfer* t, long status)
{
    if (t->head_reported)
        return true;
    // Set before the sink runs, so on_header, on_body and the end of transfer_here can each try to
    // report without the sink seeing a second head.
    t->head_reported = true;
    if (t->head_sink && *t->head_sink && !(*t->head_sink)(status, t->response.headers)) {
        t->aborted_by_sink = true;
        return false;
    }
    return true;
}

// The address a redirect names, when the rule turns it away. It is judged as the server
// wrote it: libcurl would rewrite some hosts (127.1 as 127.0.0.1) before the check below
// sees them, and the rule is the same as for a configured origin. A relative address
// stays on the origin already checked.
std::optional<std::string> insecure_hop(Transfer* t, std::string_view location)
{
    std::string target;
    size_t scheme_end = location.find_first_of(":/?#");
    bool has_scheme = scheme_end != std::string_view::npos && scheme_end > 0 && location[scheme_end] == ':';
    if (has_scheme) {
        target = std::string(location);
    } else if (location.starts_with("//")) {
        char* current = nullptr;
        t->lib->easy_getinfo(t->curl, CURLINFO_EFFECTIVE_URL, &current);
        std::string_view here = current ? current : "";
        target = std::string(here.substr(0, here.find("//"))) + std::string(location);
    } else {
        return std::nullopt;
    }
    if (is_secure_origin(target))
        return std::nullopt;
    return target;
}

// libcurl hands over one complete header line per call, not null-terminated. A return value other
// than the length makes it fail the transfer, which is how the return 0 paths below stop it.
size_t on_header(char* data, size_t size, size_t count, void* user)
{
    auto* t = static_cast<Transfer*>(user);
    size_t length = size * count;
    std::string_view line(data, length);
    if (line.substr(0, 5) == "HTTP/") {
        // A new reply head (after a redirect or an interim 1xx reply) starts over.
        t->response.headers.clear();
        t->head_status = status_of_line(line);
        t->head_complete = false;
        return length;
    }
    if (line == "\r\n" || line == "\n") {
        t->head_complete = true;
        // The head of the final reply goes to the sink now, so a body that stalls or breaks
        // off still tells the caller its status. Interim replies and redirects being
        // followed are not final.
        bool interim = t->head_status >= 100 && t->head_status < 200;
        bool followed = t->follow_redirects && t->head_status >= 300 && t->head_status < 400 && t->response.header("location");
        if (followed && t->secure_hops_only) {
            if (auto away = insecure_hop(t, *t->response.header("location"))) {
                t->refused = std::move(away);
                return 0;
            }
        }
        if (!interim && !followed && !report_head(t, t->head_status))
            return 0;
        return length;
    }
    size_t colon = line.find(':');
    if (colon != std::string_view::npos) {
        std::string_view name = line.substr(0, colon);
        std::string_view value = line.substr(colon + 1);
        // Trims the padding and the line end, so " /a \r\n" is stored as "/a".
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
            value.remove_prefix(1);
        while (!value.empty() && (value.back() == '\r' || value.back() == '\n' || value.back() == ' '))
            value.remove_suffix(1);
        // Repeated headers are kept as separate entries in the order they came; header() returns
        // the first of them.
        t->response.headers.emplace_back(std::string(name), std::string(value));
    }
    return length;
}

size_t on_body(char* data, size_t size, size_t count, void* user)
{
    auto* t = static_cast<Transfer*>(user);
    size_t length = size * count;
    // The head sink has to see the status before the first body byte. If on_header has not
    // reported a head by now, the status is asked from libcurl instead.
    if (!t->head_reported) {
        long status = 0;
        t->lib->easy_getinfo(t->curl, CURLINFO_RESPONSE_CODE, &status);
        if (!report_head(t, status))
            return CURL_WRITEFUNC_ERROR;
    }
    // With a sink the bytes go only there and response.body stays empty; without one they are
    // collected in response.body.
    if (t->body_sink && *t->body_sink) {
        if (!(*t->body_sink)(data, length)) {
            t->aborted_by_sink = true;
            return CURL_WRITEFUNC_ERROR;
        }
        return length;
    }
    t->response.body.append(data, length);
    return length;
}

// libcurl calls this repeatedly during a transfer, also while no data moves, so a stalled request
// can still be cancelled. It shares aborted_by_sink with the sinks, so a cancelled request also
// ends as "transfer aborted".
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    auto* t = static_cast<Transfer*>(user);
    if (t->keep_going && *t->keep_going && !(*t->keep_going)()) {
        t->aborted_by_sink = true;
        return 1;
    }
    return 0;
}

std::string refused_text(std::string_view url)
{
    return "refused an address that is neither https nor loopback: " + std::string(url);
}

// Called before each request goes out on its connection, the first and every redirect hop,
// with the address libcurl resolved: nothing has been sent there yet.
int on_request_about_to_go(void* user, char*, char*, int, int)
{
    auto* t = static_cast<Transfer*>(user);
    if (!t->secure_hops_only)
        return CURL_PREREQFUNC_OK;
    char* url = nullptr;
    t->lib->easy_getinfo(t->curl, CURLINFO_EFFECTIVE_URL, &url);
    if (url && is_secure_origin(url))
        return CURL_PREREQFUNC_OK;
    // Set even when libcurl names no address: transfer_here tests whether refused holds a value,
    // not whether the text is empty.
    t->refused = url ? url : "";
    return CURL_PREREQFUNC_ABORT;
}

// The deleters carry the function table because libcurl's functions are reached through loaded
// pointers, not linked symbols.
struct CurlDeleter {
    const CurlLibrary* lib;
    void operator()(CURL* c) const { lib->easy_cleanup(c); }
};
struct SlistDeleter {
    const CurlLibrary* lib;
    void operator()(curl_slist* l) const { lib->slist_free_all(l); }
};

} // namespace

std::optional<std::string> HttpResponse::header(std::string_view name) const
{
    for (const auto& [n, v] : headers) {
        if (text::equals_ignoring_ascii_case(n, name))
            return v;
    }
    return std::nullopt;
}

Result<HttpResponse> HttpClient::send(const HttpRequest& request) const
{
    return send_streaming(request, {}, {});
}

// What came over https (a token, a program to run) must not be answered in the clear by
// whoever can redirect the request.
const char* allowed_redirect_protocols(std::string_view url)
{
    return url.size() >= 8 && text::equals_ignoring_ascii_case(url.substr(0, 8), "https://") ? "https" : "http,https";
}

Result<HttpResponse> HttpClient::send_streaming(const HttpRequest& request, const BodySink& body, const HeadSink& head) const
{
    if (request_helper_running())
        return send_through_helper(m_settings, request, body, head);
    return transfer_here(m_settings, request, body, head);
}

// One slot for each path, since the helper may be running for one request of a session and not for
// another.
struct HttpSession::Kept {
    KeptHandle here;
    HelperSession helper;
};

HttpSession::HttpSession(const HttpClient& client) : m_settings(client.settings()), m_kept(std::make_unique<Kept>()) {}
// Defaulted here, where Kept is complete, because unique_ptr needs the full type to destroy it.
HttpSession::~HttpSession() = default;
// The session moved from is left without m_kept, which send_streaming dereferences, so it must not
// send again.
HttpSession::HttpSession(HttpSession&&) noexcept = default;

Result<HttpResponse> HttpSession::send_streaming(const HttpRequest& request, const HttpClient::BodySink& body, const HttpClient::HeadSink& head)
{
    if (request_helper_running())
        return send_through_helper(m_settings, request, body, head, &m_kept->helper, &m_kept->here);
    return transfer_here(m_settings, request, body, head, &m_kept->here);
}

// Cleaning up the handle also closes the connections it held open, so they last at most as long as
// their owner.
KeptHandle::~KeptHandle()
{
    if (!curl)
        return;
    // A handle exists only once the library was loaded.
    if (auto lib = load_curl(); lib.ok())
        lib.value()->easy_cleanup(static_cast<CURL*>(curl));
}

// Blocks until the transfer ends, and the sinks and keep_going run on the calling thread inside
// it. A kept handle must not serve two threads at once, as libcurl handles are not made for that.
Result<HttpResponse> transfer_here(const HttpClientSettings& settings, const HttpRequest& request, const HttpClient::BodySink& body,
    const HttpClient::HeadSink& head, KeptHandle* kept)
{
    // The first address is judged before libcurl is even loaded, so a refused request opens no
    // connection; later hops are judged in the callbacks.
    if (request.secure_hops_only && !is_secure_origin(request.url)) {
        std::fprintf(stderr, "vendelo: %s\n", refused_text(request.url).c_str());
        return Error(refused_text(request.url));
    }
    const CurlLibrary* lib = TRY(load_curl());
    // Holds only a handle made for this one call. With kept it stays empty, and the handle
    // survives every return below, failed transfers included.
    std::unique_ptr<CURL, CurlDeleter> owned(nullptr, CurlDeleter { lib });
    CURL* c = nullptr;
    if (kept && kept->curl) {
        // Options go back to their defaults; the open connections stay for this request.
        c = static_cast<CURL*>(kept->curl);
        lib->easy_reset(c);
    } else {
        c = lib->easy_init();
        if (!c)
            return Error("failed to create the HTTP client");
        if (kept)
            kept->curl = c;
        else
            owned.reset(c);
    }
    Transfer transfer;
    transfer.lib = lib;
    transfer.curl = c;
    transfer.body_sink = &body;
    transfer.head_sink = &head;
    transfer.keep_going = &request.keep_going;
    transfer.follow_redirects = settings.follow_redirects;
    transfer.secure_hops_only = request.secure_hops_only;
    // Starts empty, so a first byte other than zero after the transfer means libcurl wrote a
    // detail. It has to live until easy_perform returns.
    char error_buffer[CURL_ERROR_SIZE] = {};

    lib->easy_setopt(c, CURLOPT_URL, request.url.c_str());
    // Any other scheme libcurl was built with, such as file, is turned away.
    lib->easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    lib->easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, allowed_redirect_protocols(request.url));
    // Keeps libcurl from using signals for its timeouts, which is unsafe in a program with several
    // threads.
    lib->easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    lib->easy_setopt(c, CURLOPT_ERRORBUFFER, error_buffer);
    lib->easy_setopt(c, CURLOPT_FOLLOWLOCATION, settings.follow_redirects ? 1L : 0L);
    lib->easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
    lib->easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header);
    lib->easy_setopt(c, CURLOPT_HEADERDATA, &transfer);
    lib->easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
    lib->easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
    lib->easy_setopt(c, CURLOPT_PREREQFUNCTION, on_request_about_to_go);
    lib->easy_setopt(c, CURLOPT_PREREQDATA, &transfer);
    // The progress callback is off by default and needs NOPROGRESS set to 0, so requests without
    // keep_going skip its cost.
    if (request.keep_going) {
        lib->easy_setopt(c, CURLOPT_XFERINFOFUNCTION, on_progress);
        lib->easy_setopt(c, CURLOPT_XFERINFODATA, &transfer);
        lib->easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    }
    if (settings.user_agent)
        lib->easy_setopt(c, CURLOPT_USERAGENT, settings.user_agent->c_str());
    if (settings.ca_file)
        lib->easy_setopt(c, CURLOPT_CAINFO, settings.ca_file->c_str());
    // A value in the request wins over the settings, even 0: with 30000 in the settings and 0 in
    // the request, TIMEOUT_MS is not set and the transfer has no overall limit. For connecting,
    // libcurl's own default then applies.
    long timeout = request.timeout_ms.value_or(settings.timeout_ms);
    long connect_timeout = request.connect_timeout_ms.value_or(settings.connect_timeout_ms);
    if (timeout > 0)
        lib->easy_setopt(c, CURLOPT_TIMEOUT_MS, timeout);
    if (connect_timeout > 0)
        lib->easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, connect_timeout);

    if (request.method == "GET") {
        lib->easy_setopt(c, CURLOPT_HTTPGET, 1L);
    } else if (request.method == "HEAD") {
        lib->easy_setopt(c, CURLOPT_NOBODY, 1L);
    } else if (request.method == "POST") {
        lib->easy_setopt(c, CURLOPT_POST, 1L);
    } else {
        // Changes only the verb that is sent. A PUT with a body still gets its data from the
        // POSTFIELDS options below.
        lib->easy_setopt(c, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }
    if (request.body) {
        // libcurl keeps this pointer and does not copy the data, so request.body must stay
        // unchanged until easy_perform returns. The explicit size lets the body contain zero
        // bytes.
        lib->easy_setopt(c, CURLOPT_POSTFIELDS, request.body->data());
        lib->easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body->size()));
    } else if (request.method == "POST") {
        // A POST without fields would make libcurl read the body from its read callback, by
        // default standard input, so an empty body is set explicitly.
        lib->easy_setopt(c, CURLOPT_POSTFIELDS, "");
        lib->easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(0));
    }

    curl_slist* raw_headers = nullptr;
    for (const auto& [name, value] : request.headers)
        raw_headers = lib->slist_append(raw_headers, (name + ": " + value).c_str());
    // libcurl adds "Expect: 100-continue" to larger bodies; peers here never need it.
    if (request.body)
        raw_headers = lib->slist_append(raw_headers, "Expect:");
    // libcurl uses the list without copying it, so it is freed only at the end of this function,
    // after the transfer.
    std::unique_ptr<curl_slist, SlistDeleter> header_list(raw_headers, SlistDeleter { lib });
    if (raw_headers)
        lib->easy_setopt(c, CURLOPT_HTTPHEADER, raw_headers);

    CURLcode code = lib->easy_perform(c);
    // The kept handle must not point into this call's frame once it returns.
    if (kept)
        lib->easy_setopt(c, CURLOPT_ERRORBUFFER, static_cast<char*>(nullptr));
    // A stop from a callback reaches this point as a general libcurl error, so the reasons left in
    // the Transfer are looked at first; otherwise the caller would read about a write error and
    // not the refused address or the abort.
    if (code != CURLE_OK) {
        if (transfer.refused) {
            std::fprintf(stderr, "vendelo: %s\n", refused_text(*transfer.refused).c_str());
            return Error(refused_text(*transfer.refused));
        }
        if (transfer.aborted_by_sink)
            return Error("transfer aborted");
        std::string text = lib->easy_strerror(code);
        if (error_buffer[0]) {
            std::string detail = error_buffer;
            while (!detail.empty() && detail.back() == '\n')
                detail.pop_back();
            text += ": " + detail;
        }
        return Error(text);
    }
    // Success from libcurl is not enough: if the last head never reached its blank line, its
    // headers may be incomplete, and the reply is turned into an error.
    if (!transfer.head_complete)
        return Error("reply head cut short");
    lib->easy_getinfo(c, CURLINFO_RESPONSE_CODE, &transfer.response.status);
    // on_header holds back a 3xx head whose location it expects libcurl to follow. If the transfer
    // ended with no head reported, the sink gets it here, and may still refuse it.
    if (!transfer.head_reported && head) {
        if (!head(transfer.response.status, transfer.response.headers))
            return Error("transfer aborted");
    }
    return std::move(transfer.response);
}

// Codes without a case, such as 306 or 599, give nothing, and the caller chooses the replacement.
std::optional<std::string> reason_phrase(long code)
{
    switch (code) {
    case 100: return "Continue";
    case 101: return "Switching Protocols";
    case 102: return "Processing";
    case 103: return "Early Hints";
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 203: return "Non Authoritative Information";
    case 204: return "No Content";
    case 205: return "Reset Content";
    case 206: return "Partial Content";
    case 207: return "Multi-Status";
    case 208: return "Already Reported";
    case 226: return "IM Used";
    case 300: return "Multiple Choices";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 305: return "Use Proxy";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 402: return "Payment Required";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 407: return "Proxy Authentication Required";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 411: return "Length Required";
    case 412: return "Precondition Failed";
    case 413: return "Payload Too Large";
    case 414: return "URI Too Long";
    case 415: return "Unsupported Media Type";
    case 416: return "Range Not Satisfiable";
    case 417: return "Expectation Failed";
    case 418: return "I'm a teapot";
    case 421: return "Misdirected Request";
    case 422: return "Unprocessable Entity";
    case 423: return "Locked";
    case 424: return "Failed Dependency";
    case 426: return "Upgrade Required";
    case 428: return "Precondition Required";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 451: return "Unavailable For Legal Reasons";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    case 505: return "HTTP Version Not Supported";
    case 506: return "Variant Also Negotiates";
    case 507: return "Insufficient Storage";
    case 508: return "Loop Detected";
    case 510: return "Not Extended";
    case 511: return "Network Authentication Required";
    default: return std::nullopt;
    }
}

// 404 gives "404 Not Found" and 599 gives "599 <unknown status code>".
std::string status_text(long code)
{
    return std::to_string(code) + " " + reason_phrase(code).value_or("<unknown status code>");
}

} // namespace vendelo::net
