#pragma once
// The "quorvane-app" scheme as the floor programs serve it: files of one web root, read whole,
// with the few content types the demo page needs, secure and CORS-enabled as the app registers it
// (the page's kernel is compiled from a streamed fetch). No isolation headers. With an offered
// file, every "/__open/..." path streams that file from disk, as the least an open can do.
#include <webkit2/webkit2.h>

#include <string>

namespace floorscheme {

struct Files {
    std::string root;
    std::string offered;  // served for "/__open/...", when set
};

inline void answer(WebKitURISchemeRequest* request, GInputStream* stream, gint64 size, const char* type) {
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
    webkit_uri_scheme_response_set_content_type(response, type);
    // The type also as a header: a streamed wasm compile reads the header, not the MIME type.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", type);
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
}

inline void notFound(WebKitURISchemeRequest* request) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
}

inline void serve(WebKitURISchemeRequest* request, gpointer data) {
    const Files& files = *static_cast<const Files*>(data);
    std::string path = webkit_uri_scheme_request_get_path(request);
    if (!files.offered.empty() && g_str_has_prefix(path.c_str(), "/__open/")) {
        GFile* file = g_file_new_for_path(files.offered.c_str());
        GFileInfo* info = g_file_query_info(file, G_FILE_ATTRIBUTE_STANDARD_SIZE, G_FILE_QUERY_INFO_NONE, nullptr, nullptr);
        GFileInputStream* stream = info ? g_file_read(file, nullptr, nullptr) : nullptr;
        g_object_unref(file);
        if (!stream) {
            if (info) g_object_unref(info);
            return notFound(request);
        }
        gint64 size = g_file_info_get_size(info);
        g_object_unref(info);
        return answer(request, G_INPUT_STREAM(stream), size, "application/octet-stream");
    }
    if (path.empty() || path == "/") path = "/quorvane3d.html";
    gchar* bytes = nullptr;
    gsize size = 0;
    std::string file = files.root + path;
    if (!g_file_get_contents(file.c_str(), &bytes, &size, nullptr)) return notFound(request);
    const char* type = g_str_has_suffix(file.c_str(), ".js")     ? "text/javascript"
                       : g_str_has_suffix(file.c_str(), ".wasm") ? "application/wasm"
                       : g_str_has_suffix(file.c_str(), ".css")  ? "text/css"
                       : g_str_has_suffix(file.c_str(), ".json") ? "application/json"
                       : g_str_has_suffix(file.c_str(), ".bin")  ? "application/octet-stream"
                                                                 : "text/html";
    answer(request, g_memory_input_stream_new_from_data(bytes, gssize(size), g_free), gint64(size), type);
}

}  // namespace floorscheme

inline void registerFloorScheme(WebKitWebContext* context, const std::string& root, const std::string& offered = "") {
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, "quorvane-app");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "quorvane-app");
    // The program serves until it ends: the files' names live as long.
    webkit_web_context_register_uri_scheme(context, "quorvane-app", floorscheme::serve,
                                           new floorscheme::Files{root, offered}, nullptr);
}
