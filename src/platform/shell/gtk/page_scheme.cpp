/*
 * Serves requests of the "vestrel" scheme from the asset table. Each path is resolved by the page
 * server and answered either with a not-found error or with a 200 response carrying the body, the
 * content type and, when the page has one, its content-security policy. register_page_scheme ties
 * this handler to a web context, with the table as its data.
 */
#include "platform/shell/gtk/page_scheme.hpp"

#include <string>

#include <libsoup/soup.h>

#include "platform/shell/page_server.hpp"

namespace platform::shell {
namespace {

constexpr const char* kScheme = "vestrel";

void serve_page(WebKitURISchemeRequest* request, gpointer data) {
    const auto& table = *static_cast<const AssetTable*>(data);
    const char* path = webkit_uri_scheme_request_get_path(request);
    // A request without a path is resolved as the empty path.
    auto page = resolve_page_request(table, path != nullptr ? path : "");
    if (!page) {
        GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "Not Found");
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    // The body moves to the heap so the GBytes can point at it without a copy. The free function
    // deletes the string once the last reference to the bytes goes.
    auto* body = new std::string(std::move(page->body));
    GBytes* bytes = g_bytes_new_with_free_func(body->data(), body->size(),
                                               [](gpointer p) { delete static_cast<std::string*>(p); }, body);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
    webkit_uri_scheme_response_set_status(response, 200, nullptr);
    webkit_uri_scheme_response_set_content_type(response, page->content_type.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", page->content_type.c_str());
    if (page->content_security_policy) {
        soup_message_headers_append(headers, "Content-Security-Policy", page->content_security_policy->c_str());
    }
    webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response);
    // The request and the stream keep what they still need, so the local references end here.
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

}  // namespace

void register_page_scheme(WebKitWebContext* web_context, const AssetTable& table) {
    // The table is passed as plain data with a null destroy function, so the context never frees
    // it. This is why the table must outlive the context.
    webkit_web_context_register_uri_scheme(web_context, kScheme, &serve_page, const_cast<AssetTable*>(&table),
                                           nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context);
    webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);
}

// A null URI is never an own page.
bool is_own_page(const char* uri) { return uri != nullptr && std::string_view(uri).starts_with(kPageOrigin); }

}  // namespace platform::shell
