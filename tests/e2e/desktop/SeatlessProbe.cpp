// Runs the application's handling of a display without a seat on the display it is started
// under, and checks it:
//
//   seatless-probe MODULE OUT_FILE
//
// Without a seat: GDK's missing-seat assertions stay out of the log (the caller reads stderr),
// GTK_MODULES names MODULE for the processes started from here, and an application opened through
// the launch context sees GTK_MODULES as this process was given it. With a seat nothing changes.
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "platform/gtk/GtkSeatless.h"

namespace {

int fail(const std::string& message) {
    std::fprintf(stderr, "FAILED: %s\n", message.c_str());
    return 1;
}

std::optional<std::string> variable(const char* name) {
    const char* value = g_getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace quorvane;
    if (argc != 3) return fail("usage: seatless-probe MODULE OUT_FILE");
    const std::string module = argv[1], out = argv[2];
    quietSeatlessDisplay();
    gtk_init(&argc, &argv);
    GdkDisplay* display = gdk_display_get_default();
    bool seatless = !gdk_display_get_default_seat(display);
    // What GTK asks all the time: on a seat-less display each of these asserts inside GDK.
    gdk_keymap_get_for_display(display);
    gdk_keymap_get_modifier_state(gdk_keymap_get_for_display(display));
    GtkWidget* button = gtk_button_new_with_label("x");
    gtk_widget_set_tooltip_text(button, "tip");
    gtk_widget_trigger_tooltip_query(button);
    gtk_widget_destroy(button);

    auto given = variable("GTK_MODULES");
    quietSeatlessChildren(module);
    auto now = variable("GTK_MODULES");
    GAppLaunchContext* context = seatlessLaunchContext();
    std::printf("display: %s\nGTK_MODULES: %s\n", seatless ? "no seat" : "a seat", now ? now->c_str() : "(unset)");
    if (!seatless) {
        if (now != given) return fail("GTK_MODULES changed on a display with a seat");
        if (context) return fail("a launch context on a display with a seat");
        return 0;
    }
    std::string expected = given && !given->empty() ? *given + ":" + module : module;
    if (now != expected) return fail("GTK_MODULES is not the given value and the module: " + now.value_or("(unset)"));
    if (!context) return fail("no launch context");

    std::string command = "sh -c 'echo \"${GTK_MODULES-unset}\" >" + out + "'";
    GError* error = nullptr;
    GAppInfo* info = g_app_info_create_from_commandline(command.c_str(), "probe", G_APP_INFO_CREATE_NONE, &error);
    if (!info || !g_app_info_launch(info, nullptr, context, &error))
        return fail(std::string("launch: ") + (error ? error->message : "?"));
    g_object_unref(info);
    g_object_unref(context);
    gchar* seen = nullptr;
    for (int i = 0; i < 200 && !seen; ++i) {
        g_usleep(50000);
        gchar* text = nullptr;
        if (g_file_get_contents(out.c_str(), &text, nullptr, nullptr) && g_str_has_suffix(text, "\n"))
            seen = text;
        else
            g_free(text);
    }
    if (!seen) return fail("the started program wrote nothing");
    g_strchomp(seen);
    std::printf("started program's GTK_MODULES: %s\n", seen);
    std::string want = given.value_or("unset");
    if (want != seen) return fail("the started program saw GTK_MODULES " + std::string(seen) + ", not " + want);
    g_free(seen);
    return 0;
}
