// The floor for drawing pages: a bare WebKitGTK window with the engine's default settings showing
// the demo page through the floor's scheme; once the page has booted it runs SCRIPT (the body of
// an async function, given `houseText`, the text of DATA) and prints its answer as one line of JSON.
// Usage: render-floor WEB_ROOT SCRIPT DATA
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "FloorPage.h"

#include <cstdio>
#include <string>

namespace {

std::string script, house;
WebKitWebView* view = nullptr;

void answered(GObject* source, GAsyncResult* result, gpointer) {
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
    char* json = value ? jsc_value_to_json(value, 0) : nullptr;
    if (json) std::printf("%s\n", json);
    else std::fprintf(stderr, "render-floor: %s\n", error ? error->message : "no value");
    std::fflush(stdout);
    g_free(json);
    gtk_main_quit();
}

void booted() {
    GVariantBuilder args;
    g_variant_builder_init(&args, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&args, "{sv}", "houseText", g_variant_new_string(house.c_str()));
    webkit_web_view_call_async_javascript_function(view, script.c_str(), -1, g_variant_builder_end(&args), nullptr,
                                                   nullptr, nullptr, answered, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s WEB_ROOT SCRIPT DATA\n", argv[0]);
        return 2;
    }
    gtk_init(&argc, &argv);
    gchar* text = nullptr;
    if (!g_file_get_contents(argv[2], &text, nullptr, nullptr)) return 2;
    script = text;
    g_free(text);
    if (!g_file_get_contents(argv[3], &text, nullptr, nullptr)) return 2;
    house = text;
    g_free(text);
    view = showFloorPage(argv[1], "", "__quorvaneDocument", booted);
    gtk_main();
    return 0;
}
