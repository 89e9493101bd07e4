// The floor for launch time: the least a WebKitGTK program must do to show the same page through
// the same kind of scheme. It prints when the first load had finished, in seconds since 1970 by
// the page's clock.
// Given a URL as well, it loads that instead and prints the page's title once it holds a JSON
// record (how the scheme benchmark reads a page served by another server).
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "FloorScheme.h"

#include <cstdio>
#include <string>

static const char* const kLoadEndScript = "performance.timeOrigin + performance.now()";
static std::string root;

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    root = argc > 1 ? argv[1] : ".";
    WebKitWebContext* context = webkit_web_context_new_ephemeral();
    registerFloorScheme(context, root);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 1440, 900);
    GtkWidget* view = webkit_web_view_new_with_context(context);
    gtk_container_add(GTK_CONTAINER(window), view);
    // The page's clock, read by one script call once the load has finished, as the app's gate
    // script reads it: both sides are timed by one clock from the harness's spawn.
    g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView* v, WebKitLoadEvent event, gpointer) {
                         if (event != WEBKIT_LOAD_FINISHED) return;
                         webkit_web_view_evaluate_javascript(
                             v, kLoadEndScript, -1, nullptr, nullptr, nullptr,
                             +[](GObject* object, GAsyncResult* result, gpointer) {
                                 JSCValue* value = webkit_web_view_evaluate_javascript_finish(
                                     WEBKIT_WEB_VIEW(object), result, nullptr);
                                 std::printf("%.6f\n", value ? jsc_value_to_double(value) / 1000 : -1.0);
                                 std::fflush(stdout);
                                 if (value) g_object_unref(value);
                                 gtk_main_quit();
                             },
                             nullptr);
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
