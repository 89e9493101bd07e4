#pragma once
// The demo page as the floor programs show it: a window of the app's size holding one web view
// of its own ephemeral context, the page loaded through the floor's scheme and, once loaded and
// booted (its hook `hook` published), `booted` called; and the seconds a floor prints at the end.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <string>
#include <vector>

#include "FloorScheme.h"

namespace floorpage {

inline void (*bootedCallback)() = nullptr;
inline std::string bootScript;

inline void booted(GObject* source, GAsyncResult* result, gpointer) {
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
    if (!value) {
        std::fprintf(stderr, "floor: %s\n", error ? error->message : "no value");
        gtk_main_quit();
        return;
    }
    g_object_unref(value);
    bootedCallback();
}

inline void loadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
    if (event != WEBKIT_LOAD_FINISHED) return;
    webkit_web_view_call_async_javascript_function(view, bootScript.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                                   booted, nullptr);
}

}  // namespace floorpage

// Shows the demo page of `root` (and `offered` under "/__open/"); `booted` runs once the page's
// host API and `hook` are there.
inline WebKitWebView* showFloorPage(const std::string& root, const std::string& offered, const std::string& hook,
                                    void (*booted)()) {
    WebKitWebContext* context = webkit_web_context_new_ephemeral();
    registerFloorScheme(context, root, offered);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 1440, 900);
    WebKitWebView* view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(context));
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    floorpage::bootedCallback = booted;
    floorpage::bootScript = "for (let i = 0; i < 600 && !(window.quorvaneHost && window." + hook + "); i++)"
                            " await new Promise((r) => setTimeout(r, 50));"
                            "if (!(window.quorvaneHost && window." + hook + ")) throw new Error('the page did not boot: ' +"
                            " document.getElementById('promptStatus')?.textContent);"
                            "return true";
    g_signal_connect(view, "load-changed", G_CALLBACK(floorpage::loadChanged), nullptr);
    gtk_widget_show_all(window);
    webkit_web_view_load_uri(view, "quorvane-app://app/quorvane3d.html?blank=1");
    return view;
}

// The one line of JSON a floor ends with: the seconds of each round, and `more` members.
inline void printFloorSeconds(const std::vector<double>& seconds, const std::string& more = "") {
    std::printf("{\"seconds\": [");
    for (size_t i = 0; i < seconds.size(); ++i) std::printf("%s%.4f", i ? ", " : "", seconds[i]);
    std::printf("]%s}\n", more.c_str());
    std::fflush(stdout);
}
