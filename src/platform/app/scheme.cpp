// The app scheme: the embedded files, with the page policy on every HTML document.
#include <libsoup/soup.h>

#include "platform/app/layer.hpp"

namespace app {

namespace {

// Every failure reaches the page as a not-found error, whatever its cause.
void finish_error(WebKitURISchemeRequest* request, const std::string& text) {
    GError* err = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, text.c_str());
    webkit_uri_scheme_request_finish_error(request, err);
    g_error_free(err);
}

void on_app_request(WebKitURISchemeRequest* request, gpointer) {
    auto& l = layer();
    const char* path = webkit_uri_scheme_request_get_path(request);
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    // A path is served only for a URI that is_app_url accepts and only when a serve callback is
    // set; anything else gets a not-found error.
    if (!uri || !is_app_url(uri) || !path || !l.options.serve) return finish_error(request, "not found");
    auto served = l.options.serve(path);
    if (!served) return finish_error(request, std::string("not found: ") + path);

    // g_bytes_new copies the data, so the stream does not depend on served outliving this call.
    auto* bytes = g_bytes_new(served->bytes.data(), served->bytes.size());
    auto* stream = g_memory_input_stream_new_from_bytes(bytes);
    g_bytes_unref(bytes);
    auto* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(served->bytes.size()));
    g_object_unref(stream);
    webkit_uri_scheme_response_set_status(response, 200, "OK");
    webkit_uri_scheme_response_set_content_type(response, served->content_type.c_str());
    auto* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", served->content_type.c_str());
    // Only HTML documents carry the page policy header; every other file gets just its content
    // type.
    if (served->html)
        soup_message_headers_append(headers, "Content-Security-Policy", l.options.content_security_policy.c_str());
    webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
}

}  // namespace

// Marking the scheme secure and CORS-enabled lets its pages count as secure contexts and lets them
// make CORS requests to it, as with https.
void register_secure_scheme(WebKitWebContext* ctx, const char* scheme, WebKitURISchemeRequestCallback on_request) {
    webkit_web_context_register_uri_scheme(ctx, scheme, on_request, nullptr, nullptr);
    auto* security = webkit_web_context_get_security_manager(ctx);
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
}

// Every kam URI in this context is answered by on_app_request.
void register_app_scheme(WebKitWebContext* ctx) {
    register_secure_scheme(ctx, "kam", on_app_request);
}

}  // namespace app
