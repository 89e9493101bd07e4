// The floor for launch time: the least a WebKitGTK program must do to show the same page through
// the same kind of scheme. It prints the seconds from entry to the end of the first load.
// Given a URL as well, it loads that instead and prints the page's title once it holds a JSON
// record (how the scheme benchmark reads a page served by another server).
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <string>

static gint64 started;
static std::string root;

static void serve(WebKitURISchemeRequest* request, gpointer) {
    std::string path = webkit_uri_scheme_request_get_path(request);
    if (path.empty() || path == "/") path = "/quorvane3d.html";
    gchar* bytes = nullptr;
    gsize size = 0;
    std::string file = root + path;
    if (!g_file_get_contents(file.c_str(), &bytes, &size, nullptr)) {
        GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    const char* type = g_str_has_suffix(file.c_str(), ".js") ? "text/javascript"
                       : g_str_has_suffix(file.c_str(), ".wasm") ? "application/wasm"
                       : g_str_has_suffix(file.c_str(), ".css") ? "text/css"
                                                                : "text/html";
    GInputStream* stream = g_memory_input_stream_new_from_data(bytes, gssize(size), g_free);
    webkit_uri_scheme_request_finish(request, stream, gint64(size), type);
    g_object_unref(stream);
}

int main(int argc, char** argv) {
    started = g_get_monotonic_time();
    gtk_init(&argc, &argv);
    root = argc > 1 ? argv[1] : ".";
    WebKitWebContext* context = webkit_web_context_new_ephemeral();
    webkit_web_context_register_uri_scheme(context, "quorvane-app", serve, nullptr, nullptr);
    webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(context), "quorvane-app");
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 1440, 900);
    GtkWidget* view = webkit_web_view_new_with_context(context);
    gtk_container_add(GTK_CONTAINER(window), view);
    g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer) {
                         if (event != WEBKIT_LOAD_FINISHED) return;
                         std::printf("%.6f\n", double(g_get_monotonic_time() - started) / 1e6);
                         std::fflush(stdout);
                         gtk_main_quit();
                     }),
                     nullptr);
    gtk_widget_show_all(window);
    if (argc > 2) {
        g_signal_handlers_disconnect_matched(view, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, nullptr);
        g_signal_connect(view, "notify::title", G_CALLBACK(+[](WebKitWebView* v, GParamSpec*, gpointer) {
                             const char* title = webkit_web_view_get_title(v);
                             if (!title || title[0] != '{') return;
                             std::printf("%s\n", title);
                             std::fflush(stdout);
                             gtk_main_quit();
                         }),
                         nullptr);
        webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[2]);
        gtk_main();
        return 0;
    }
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "quorvane-app://app/quorvane3d.html?blank=1");
    gtk_main();
    return 0;
}
