// One request over libcurl in this process: the client's own transfer, also what the
// request helper's children run.
#pragma once

#include "net/http_client.h"

namespace vendelo::net {

Result<HttpResponse> transfer_here(const HttpClientSettings&, const HttpRequest&, const HttpClient::BodySink&,
    const HttpClient::HeadSink&);

} // namespace vendelo::net
