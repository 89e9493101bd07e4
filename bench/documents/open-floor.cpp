// The floor for opening a large document through the engine's own body path: a bare WebKitGTK
// program loads demo-page through a scheme of the same name whose "/__open/" path streams the
// document from its file, then, ROUNDS times, fetches it and hands the page the response as the
// app hands a streaming page its offers, with `text()` read from the body's stream piece by
// piece (the fastest the engine's body path gives), and times, on the page's clock, from the call
// to the page's document model being that document. Prints one line of JSON: the seconds each
// round took.
// Usage: documents-open-floor WEB_ROOT DOCUMENT ROUNDS
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "FloorPage.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The response as a page's offer, its text decoded from the body's stream as it comes.
const char* const kFloorOpen =
    "const r = await fetch(p); if (!r.ok) return 'fetch ' + r.status; const o = { tag: t, fromPanel: f }; "
    "const l = r.headers.get('Content-Length'); "
    "const text = async () => { const reader = r.body.getReader(), d = new TextDecoder(), parts = []; "
    "for (;;) { const { done, value } = await reader.read(); if (done) break; parts.push(d.decode(value, { stream: true })); } "
    "parts.push(d.decode()); return parts.join(''); }; "
    "return await quorvaneHost.openFile({ name: n, size: l === null ? undefined : Number(l), "
    "type: r.headers.get('Content-Type') || '', stream: () => r.body, text, arrayBuffer: () => r.arrayBuffer() }, o)";

std::string document, name;
int rounds = 0;
std::vector<double> seconds;
WebKitWebView* view = nullptr;

void nextRound();

void opened(GObject* source, GAsyncResult* result, gpointer) {
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
    if (!value || !jsc_value_is_number(value)) {
        char* text = value ? jsc_value_to_string(value) : nullptr;
        std::fprintf(stderr, "floor: %s\n", error ? error->message : text ? text : "no value");
        g_free(text);
        gtk_main_quit();
        return;
    }
    seconds.push_back(jsc_value_to_double(value));
    g_object_unref(value);
    nextRound();
}

void nextRound() {
    if (int(seconds.size()) == rounds) {
        printFloorSeconds(seconds);
        gtk_main_quit();
        return;
    }
    std::string body =
        "await new Promise((r) => setTimeout(r, 200));"
        "const t0 = performance.now();"
        "const opened = window.__quorvaneDocumentOpened(n), f = true;"
        "const answer = await (async () => {" + std::string(kFloorOpen) + "})();"
        "if (answer !== 'opened') return answer;"
        "return ((await opened) - t0) / 1000;";
    GVariantBuilder args;
    g_variant_builder_init(&args, G_VARIANT_TYPE("a{sv}"));
    std::string offered = "/__open/" + std::to_string(seconds.size()) + "/" + name;
    g_variant_builder_add(&args, "{sv}", "p", g_variant_new_string(offered.c_str()));
    g_variant_builder_add(&args, "{sv}", "n", g_variant_new_string(name.c_str()));
    g_variant_builder_add(&args, "{sv}", "t", g_variant_new_string("FLOOR"));
    webkit_web_view_call_async_javascript_function(view, body.c_str(), -1, g_variant_builder_end(&args), nullptr,
                                                   nullptr, nullptr, opened, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s WEB_ROOT DOCUMENT ROUNDS\n", argv[0]);
        return 2;
    }
    gtk_init(&argc, &argv);
    document = argv[2];
    gchar* base = g_path_get_basename(argv[2]);
    name = base;
    g_free(base);
    rounds = std::atoi(argv[3]);
    view = showFloorPage(argv[1], document, "__quorvaneDocumentOpened", nextRound);
    gtk_main();
    return 0;
}
