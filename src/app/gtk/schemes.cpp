/*
 * Answers the page's requests for two URI schemes. on_app_scheme looks a path up in the embedded
 * assets and replies from memory; on_asset_scheme resolves the URL through the FileScope and
 * streams the file, whole or as one byte range. Both end in answer_stream, which builds the
 * response and finishes the request, so each path through a handler has to reach it exactly once.
 * Error replies get there through answer_bytes with an empty body.
 */
#include "app/gtk/schemes.h"

#include "app/shell_protocol.h"
#include "app/gtk/asset_table.h"
#include "app/gtk/bounded_stream.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

namespace vendelo::gtk {

namespace {

// Takes over `headers` but not `stream`: the response holds its own reference to the stream, so
// callers still release theirs.
void answer_stream(WebKitURISchemeRequest* request, int status, GInputStream* stream, gint64 length, const std::string& type,
    SoupMessageHeaders* headers)
{
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, length);
    webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), nullptr);
    webkit_uri_scheme_response_set_content_type(response, type.c_str());
    // Headers given to a response replace its own, so the type goes in with them; set,
    // it is also what fetch() sees.
    if (!headers)
        headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_replace(headers, "Content-Type", type.c_str());
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
}

// Builds a new set for each reply, since answer_stream gives the headers away. The page and the
// files have different origins, so without the allowed origin a fetch() from the page could not
// read the answer, errors included.
SoupMessageHeaders* file_headers(const char* origin)
{
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Access-Control-Allow-Origin", origin);
    soup_message_headers_append(headers, "Accept-Ranges", "bytes");
    // Scripts see only a short list of headers across origins; Content-Range and Accept-Ranges are
    // not on it unless exposed here.
    soup_message_headers_append(headers, "Access-Control-Expose-Headers", "Content-Range, Accept-Ranges, Content-Length");
    return headers;
}

int status_for_open_error(const GError* error)
{
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED))
        return 403;
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_NOT_FOUND))
        return 404;
    // Also the result for a null error, which g_error_matches treats as no match.
    return 500;
}

// `headers` (may be null) are taken over; the content type is added to them.
void answer_bytes(WebKitURISchemeRequest* request, int status, std::string body, const std::string& type, SoupMessageHeaders* headers = nullptr)
{
    auto* copy = new std::string(std::move(body));
    // The stream reads straight from the string's buffer without copying it, so its own free
    // function does nothing.
    GInputStream* stream = g_memory_input_stream_new_from_data(copy->data(), static_cast<gssize>(copy->size()), [](gpointer) {});
    // Ties the string's life to the stream: WebKit may go on reading after this function returns,
    // and the body is deleted when the last reference to the stream goes.
    g_object_set_data_full(G_OBJECT(stream), "vendelo-body", copy, [](gpointer p) { delete static_cast<std::string*>(p); });
    answer_stream(request, status, stream, static_cast<gint64>(copy->size()), type, headers);
    g_object_unref(stream);
}

void answer_scoped_file(WebKitURISchemeRequest* request, const FileScope& scope, const char* origin)
{
    // The raw URI still holds the percent-encoding.
    auto file = scope.resolve_asset_url(webkit_uri_scheme_request_get_uri(request));
    if (!file) {
        answer_bytes(request, 403, std::string(), "text/plain", file_headers(origin));
        return;
    }

    GFile* handle = g_file_new_for_path(file->c_str());
    GError* error = nullptr;
    GFileInputStream* stream = g_file_read(handle, nullptr, &error);
    g_object_unref(handle);
    // The size of what was opened, not of whatever the path names by now.
    GFileInfo* info = stream ? g_file_input_stream_query_info(stream, G_FILE_ATTRIBUTE_STANDARD_SIZE, nullptr, &error) : nullptr;
    // Covers both a failed open and a failed size query. In the second case the stream exists and
    // has to be released; g_clear_object accepts null for the first.
    if (!info) {
        int status = status_for_open_error(error);
        std::fprintf(stderr, "file protocol: cannot open %s: %s\n", file->c_str(), error ? error->message : "unknown error");
        g_clear_error(&error);
        g_clear_object(&stream);
        answer_bytes(request, status, std::string(), "text/plain", file_headers(origin));
        return;
    }
    // A negative size counts as 0, since the cast to unsigned would turn it into a huge length.
    auto size = static_cast<std::uint64_t>(std::max<goffset>(0, g_file_info_get_size(info)));
    g_object_unref(info);

    // Stays empty when there are no request headers, no Range header, or parse_range_header yields
    // nothing; the whole file is then sent with 200.
    std::optional<ByteRange> range;
    if (SoupMessageHeaders* request_headers = webkit_uri_scheme_request_get_http_headers(request)) {
        if (const char* header = soup_message_headers_get_one(request_headers, "Range"))
            range = parse_range_header(header, size);
    }
    std::string type = content_type_for(*file);
    if (!range) {
        answer_stream(request, 200, G_INPUT_STREAM(stream), static_cast<gint64>(size), type, file_headers(origin));
        g_object_unref(stream);
        return;
    }
    if (!range->satisfiable) {
        g_object_unref(stream);
        SoupMessageHeaders* headers = file_headers(origin);
        soup_message_headers_append(headers, "Content-Range", ("bytes */" + std::to_string(size)).c_str());
        answer_bytes(request, 416, std::string(), type, headers);
        return;
    }
    // The stream is moved to the first wanted byte before it is wrapped, so what lies ahead of the
    // range is skipped rather than read and dropped.
    if (!g_seekable_seek(G_SEEKABLE(stream), static_cast<goffset>(range->first), G_SEEK_SET, nullptr, &error)) {
        std::fprintf(stderr, "file protocol: cannot seek in %s: %s\n", file->c_str(), error->message);
        g_clear_error(&error);
        g_object_unref(stream);
        answer_bytes(request, 500, std::string(), "text/plain", file_headers(origin));
        return;
    }
    // Both ends are inclusive, hence the 1: first 100 and last 199 give 100 bytes, and with a size
    // of 1000 the header below reads "bytes 100-199/1000".
    std::uint64_t length = range->last - range->first + 1;
    GInputStream* body = bounded_stream_new(G_INPUT_STREAM(stream), length);
    g_object_unref(stream);
    SoupMessageHeaders* headers = file_headers(origin);
    soup_message_headers_append(headers, "Content-Range",
        ("bytes " + std::to_string(range->first) + "-" + std::to_string(range->last) + "/" + std::to_string(size)).c_str());
    answer_stream(request, 206, body, static_cast<gint64>(length), type, headers);
    g_object_unref(body);
}

void on_app_scheme(WebKitURISchemeRequest* request, gpointer)
{
    const gchar* path = webkit_uri_scheme_request_get_path(request);
    // A null path is looked up as "/". The key, not the raw path, also picks the content type
    // below.
    std::string key = app_asset_key(path ? path : "/");
    auto asset = find_asset(key);
    if (!asset) {
        answer_bytes(request, 404, std::string(), "text/plain");
        return;
    }
    answer_bytes(request, 200, std::move(*asset), content_type_for(key));
}

void on_asset_scheme(WebKitURISchemeRequest* request, gpointer scope)
{
    answer_scoped_file(request, *static_cast<const FileScope*>(scope), app_origin);
}

} // namespace

void register_page_schemes(WebKitWebContext* context, const FileScope& scope)
{
    webkit_web_context_register_uri_scheme(context, "vendelo-app", on_app_scheme, nullptr, nullptr);
    // The cast only fits the pointer into gpointer; on_asset_scheme reads it back as const. The
    // pointer is kept for later requests, not a copy of the scope.
    webkit_web_context_register_uri_scheme(context, "vendelo-asset", on_asset_scheme, const_cast<FileScope*>(&scope), nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    // Pages of this scheme count as a secure context, which some web features demand.
    webkit_security_manager_register_uri_scheme_as_secure(security, "vendelo-app");
    // Lets the page make cross-origin requests to this scheme, which the headers from file_headers
    // then permit it to read.
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "vendelo-asset");
}

} // namespace vendelo::gtk
