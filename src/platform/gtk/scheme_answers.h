// Answers to the page's two URL schemes: the embedded page from memory, and the file
// protocol, which streams files of the scope from disk (never reading one whole).
#pragma once

#include "app/file_scope.h"

#include <webkit2/webkit2.h>

#include <string>

namespace vendelo::gtk {

// `headers` (may be null) are taken over; the content type is added to them.
void answer_bytes(WebKitURISchemeRequest* request, int status, std::string body, const std::string& type,
    SoupMessageHeaders* headers = nullptr);

// vendelo-asset://localhost/<percent-encoded path>: 200 with the file, 206 for a Range,
// 416 for a range outside the file, 403 outside the scope, and 403, 404 or 500 when
// the file cannot be opened. Every answer lets `origin` read it.
void answer_scoped_file(WebKitURISchemeRequest* request, const FileScope& scope, const char* origin);

} // namespace vendelo::gtk
