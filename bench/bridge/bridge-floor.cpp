// The floor for the bridge round trip: a bare WebKitGTK message handler with reply that answers
// every post at once, driven by the same loop the app's page runs. Prints the loop's result.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <string>

// Runs a script file as the body of an async function in a nearly empty page and prints what it
// resolves to as JSON. The load-changed callback starts it once the page has loaded; while it
// runs, its posts to the "floor" handler are each answered with false. The completion callback
// then quits the main loop, so a process gives one result. The text lives at file scope because
// the callbacks capture nothing and the load callback has to reach it.
static std::string script;

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bridge-floor LOOP.js\n");
        return 2;
    }
    gchar* text = nullptr;
    if (!g_file_get_contents(argv[1], &text, nullptr, nullptr)) return 2;
    script = text;
    g_free(text);

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    // Connected before the name is registered, so that no post can arrive without a receiver. The
    // part after the two colons must equal the registered name.
    g_signal_connect(content, "script-message-with-reply-received::floor",
                     G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                    gpointer) -> gboolean {
                         JSCValue* answer = jsc_value_new_boolean(jsc_value_get_context(value), FALSE);
                         webkit_script_message_reply_return_value(reply, answer);
                         g_object_unref(answer);
                         // TRUE tells WebKit that the message was handled here.
                         return TRUE;
                     }),
                     nullptr);
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "floor", nullptr);
    WebKitWebContext* context = webkit_web_context_new_ephemeral();
    // Both properties can be set only at construction, hence g_object_new.
    GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                              content, nullptr));
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    // The app's window size: the engine's work per round trip grows with the view it draws.
    gtk_window_set_default_size(GTK_WINDOW(window), 1440, 900);
    gtk_container_add(GTK_CONTAINER(window), view);
    g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView* web, WebKitLoadEvent event, gpointer) {
                         // The signal also reports the earlier stages of a load, which must not
                         // start the loop.
                         if (event != WEBKIT_LOAD_FINISHED) return;
                         webkit_web_view_call_async_javascript_function(
                             web, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                             [](GObject* source, GAsyncResult* result, gpointer) {
                                 GError* error = nullptr;
                                 JSCValue* value = webkit_web_view_call_async_javascript_function_finish(
                                     WEBKIT_WEB_VIEW(source), result, &error);
                                 // No value means that the script threw or its promise was
                                 // rejected; the reason then goes to stderr and stdout stays
                                 // empty.
                                 if (value) {
                                     char* json = jsc_value_to_json(value, 0);
                                     std::printf("%s\n", json ? json : "null");
                                     g_free(json);
                                     g_object_unref(value);
                                 } else {
                                     std::fprintf(stderr, "floor: %s\n", error ? error->message : "failed");
                                     if (error) g_error_free(error);
                                 }
                                 std::fflush(stdout);
                                 gtk_main_quit();
                             },
                             nullptr);
                     }),
                     nullptr);
    gtk_widget_show_all(window);
    // The last argument is the base URI, which gives the page its origin; the content is the
    // string itself.
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), "<!doctype html><title>floor</title>", "http://127.0.0.1/");
    gtk_main();
    return 0;
}
