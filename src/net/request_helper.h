// Requests sent from a child of the window instead of from the window itself: libcurl,
// OpenSSL and the libraries they bring (about 5 MiB once initialised) then live only in
// short-lived processes, and an idle window holds none of them.
//
// `start_request_helper` forks a small process first thing in `main`; it forks again for
// every request (or session of requests), so each runs in a fresh single-threaded copy that
// loads libcurl, sends, streams the reply back over a socket and exits once the window
// closes its end; a session's requests follow each other on the same socket and child.
// The window's side keeps the client's contract: the same errors, sinks called on the
// sending thread, `keep_going` asked while the reply is awaited.
#pragma once

#include "net/http_client.h"
#include "net/local_transfer.h"

namespace vendelo::net {

// Forks the helper. Call first thing in `main`, before the program starts threads of its
// own and before the window's libraries are set up: the helper is a copy of the process as
// it is then. False when the fork fails; requests then stay in this process.
bool start_request_helper();

// Whether requests go through the helper.
bool request_helper_running();

// The window's end of a session's child: -1 until the first request, and again after a
// request that did not end with the child's answer.
class HelperSession {
public:
    HelperSession() = default;
    ~HelperSession();
    HelperSession(const HelperSession&) = delete;
    HelperSession& operator=(const HelperSession&) = delete;

    int fd = -1;
};

// One request through the helper; the errors are those of the client, or "the request
// helper stopped" when the child ends without an answer. `session`: the child to send
// through and keep; `here`: the handle a session uses once the helper is gone.
Result<HttpResponse> send_through_helper(const HttpClientSettings&, const HttpRequest&, const HttpClient::BodySink&,
    const HttpClient::HeadSink&, HelperSession* session = nullptr, KeptHandle* here = nullptr);

} // namespace vendelo::net
