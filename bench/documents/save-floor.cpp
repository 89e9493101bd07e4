// The floor for saving a large document: the least a WebKitGTK program must do to get the same
// text out of the same page and onto disk. It loads demo-page through a scheme of the same name,
// makes the same document as the bench gate, then, ROUNDS times, takes the text with one async
// script call and writes its bytes with plain writes. Prints one line of JSON: the seconds each
// round took. Usage: documents-save-floor WEB_ROOT OUT_FILE BYTES ROUNDS
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "FloorScheme.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::string root, out;
long bytes = 0;
int rounds = 0;
std::vector<double> seconds;
gint64 roundStarted = 0;
WebKitWebView* view = nullptr;

void call(const char* body, GAsyncReadyCallback done) {
    webkit_web_view_call_async_javascript_function(view, body, -1, nullptr, nullptr, nullptr, nullptr, done, nullptr);
}

void nextRound();

void textArrived(GObject* source, GAsyncResult* result, gpointer) {
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
    if (!value) {
        std::fprintf(stderr, "floor: %s\n", error ? error->message : "no value");
        gtk_main_quit();
        return;
    }
    char* text = jsc_value_to_string(value);
    size_t length = strlen(text);
    int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    for (size_t done = 0; fd >= 0 && done < length;) {
        ssize_t n = write(fd, text + done, length - done);
        if (n <= 0) break;
        done += size_t(n);
    }
    if (fd >= 0) close(fd);
    g_free(text);
    g_object_unref(value);
    seconds.push_back(double(g_get_monotonic_time() - roundStarted) / 1e6);
    nextRound();
}

void nextRound() {
    if (int(seconds.size()) == rounds) {
        std::printf("{\"seconds\": [");
        for (size_t i = 0; i < seconds.size(); ++i) std::printf("%s%.4f", i ? ", " : "", seconds[i]);
        std::printf("]}\n");
        std::fflush(stdout);
        gtk_main_quit();
        return;
    }
    roundStarted = g_get_monotonic_time();
    call("return (await quorvaneHost.saveText()).text", textArrived);
}

void filled(GObject* source, GAsyncResult* result, gpointer) {
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
    if (!value) {
        std::fprintf(stderr, "floor: %s\n", error ? error->message : "no value");
        gtk_main_quit();
        return;
    }
    g_object_unref(value);
    nextRound();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s WEB_ROOT OUT_FILE BYTES ROUNDS\n", argv[0]);
        return 2;
    }
    gtk_init(&argc, &argv);
    root = argv[1];
    out = argv[2];
    bytes = std::atol(argv[3]);
    rounds = std::atoi(argv[4]);
    WebKitWebContext* context = webkit_web_context_new_ephemeral();
    registerFloorScheme(context, root);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 1440, 900);
    view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(context));
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer) {
                         if (event != WEBKIT_LOAD_FINISHED) return;
                         std::string fill =
                             "for (let i = 0; i < 600 && !(window.quorvaneHost && window.__quorvaneDocumentFill); i++)"
                             " await new Promise((r) => setTimeout(r, 50));"
                             "if (!window.quorvaneHost) throw new Error('the page did not boot: ' +"
                             " document.getElementById('promptStatus')?.textContent);"
                             "await window.__quorvaneDocumentFill(" + std::to_string(bytes) + "); return true";
                         call(fill.c_str(), filled);
                     }),
                     nullptr);
    gtk_widget_show_all(window);
    webkit_web_view_load_uri(view, "quorvane-app://app/quorvane3d.html?blank=1");
    gtk_main();
    return 0;
}
