// One request over libcurl in this process: the client's own transfer, also what the
// request helper's children run.
#pragma once

#include "net/http_client.h"

namespace vendelo::net {

// An easy handle kept between the requests of a session, with the connections libcurl
// keeps open in it. Empty until the first request; one thread at a time.
class KeptHandle {
public:
    KeptHandle() = default;
    ~KeptHandle();
    KeptHandle(const KeptHandle&) = delete;
    KeptHandle& operator=(const KeptHandle&) = delete;

    void* curl = nullptr;
};

// `kept`: the handle to use and keep (none: a fresh one, cleaned up at the end).
Result<HttpResponse> transfer_here(const HttpClientSettings&, const HttpRequest&, const HttpClient::BodySink&,
    const HttpClient::HeadSink&, KeptHandle* kept = nullptr);

} // namespace vendelo::net
