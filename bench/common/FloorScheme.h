#pragma once
// The "quorvane-app" scheme as the floor programs serve it: files of one web root, read whole,
// with the few content types the demo page needs, secure and CORS-enabled as the app registers it
// (the page's kernel is compiled from a streamed fetch). No offers, no isolation headers.
#include <webkit2/webkit2.h>

#include <string>

inline void registerFloorScheme(WebKitWebContext* context, const std::string& root) {
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, "quorvane-app");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "quorvane-app");
    webkit_web_context_register_uri_scheme(
        context, "quorvane-app",
        [](WebKitURISchemeRequest* request, gpointer data) {
            const std::string& base = *static_cast<const std::string*>(data);
            std::string path = webkit_uri_scheme_request_get_path(request);
            if (path.empty() || path == "/") path = "/quorvane3d.html";
            gchar* bytes = nullptr;
            gsize size = 0;
            std::string file = base + path;
            if (!g_file_get_contents(file.c_str(), &bytes, &size, nullptr)) {
                GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
                webkit_uri_scheme_request_finish_error(request, error);
                g_error_free(error);
                return;
            }
            const char* type = g_str_has_suffix(file.c_str(), ".js")     ? "text/javascript"
                               : g_str_has_suffix(file.c_str(), ".wasm") ? "application/wasm"
                               : g_str_has_suffix(file.c_str(), ".css")  ? "text/css"
                               : g_str_has_suffix(file.c_str(), ".json") ? "application/json"
                               : g_str_has_suffix(file.c_str(), ".bin")  ? "application/octet-stream"
                                                                         : "text/html";
            // The type also as a header: a streamed wasm compile reads the header, not the MIME type.
            GInputStream* stream = g_memory_input_stream_new_from_data(bytes, gssize(size), g_free);
            WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, gint64(size));
            webkit_uri_scheme_response_set_content_type(response, type);
            SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
            soup_message_headers_append(headers, "Content-Type", type);
            webkit_uri_scheme_response_set_http_headers(response, headers);
            webkit_uri_scheme_request_finish_with_response(request, response);
            g_object_unref(response);
            g_object_unref(stream);
        },
        const_cast<std::string*>(&root), nullptr);
}
