// The page's two URL schemes on the web context: vendelo-app, the embedded page from
// memory, and vendelo-asset, the file protocol, which streams files of the scope from
// disk (never reading one whole). Not the deep-link scheme: platform/scheme_registration
// registers that one with the desktop. Requests are answered on the main thread.
#pragma once

#include "app/file_scope.h"

#include <webkit2/webkit2.h>

namespace vendelo::gtk {

// Registers both on `context`; `scope` must outlive it. The file protocol answers
// vendelo-asset://localhost/<percent-encoded path> with 200 and the file, 206 for a Range,
// 416 for a range outside the file, 403 outside the scope, and 403, 404 or 500 when the
// file cannot be opened; every answer lets the app's origin read it.
void register_page_schemes(WebKitWebContext* context, const FileScope& scope);

} // namespace vendelo::gtk
