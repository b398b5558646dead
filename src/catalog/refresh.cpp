#include "catalog/refresh.h"

#include "net/http_client.h"
#include "platform/atomic_file.h"
#include "util/text.h"

#include <velk/velk.h>

namespace vendelo::catalog {

namespace fs = std::filesystem;

Status refresh_catalog(const Result<fs::path>& custom_dir, const RefreshOptions& options)
{
    net::HttpClient client;
    net::HttpRequest request;
    request.url = options.bucket_url + "/vendelo/catalog.velk";
    request.timeout_ms = options.timeout_ms;
    request.secure_hops_only = true;
    auto response = client.send(request);
    if (!response.ok())
        return response.release_error();
    if (!response->ok())
        return Error("catalog fetch failed: HTTP " + net::status_text(response->status));
    // Read as text: a sequence that is not UTF-8 becomes U+FFFD, so what is written
    // is a file the catalog loader takes (it passes over one that is not UTF-8).
    const std::string text = text::to_valid_utf8(response->body);
    velk::Object root = velk::parse(text);
    if (!root.contains("games") && !root.contains("apps"))
        return Error("catalog has no games/apps sections");
    if (!custom_dir.ok())
        return custom_dir.error();
    return platform::replace_file_in(custom_dir.value(), "catalog.velk", text);
}

} // namespace vendelo::catalog
