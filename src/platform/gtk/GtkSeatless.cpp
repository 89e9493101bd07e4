/*
 * Keeps GDK's missing-seat criticals out of the log, message by message, and adds a module to
 * GTK_MODULES at most once, saving the old value so launch contexts can hide the change.
 */
#include "platform/gtk/GtkSeatless.h"

#include <gtk/gtk.h>

#include <cstring>
#include <optional>

namespace quorvane {

namespace {

// GTK_MODULES as given, once the module is added to it.
bool modulesAdded = false;
// Stays empty when the variable was unset, which a launch context tells apart from set but blank.
std::optional<std::string> givenModules;

bool displayHasNoSeat() {
    GdkDisplay* display = gdk_display_get_default();
    return display && !gdk_display_get_default_seat(display);
}

// GDK's own checks on the seat and on the devices a seat would have given.
bool missingSeatAssertion(const char* message) {
    if (!message) return false;
    return std::strstr(message, "assertion 'GDK_IS_SEAT (seat)' failed") ||
           std::strstr(message, "assertion 'GDK_IS_DEVICE (device)' failed");
}

void logGdk(const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer) {
    if ((level & G_LOG_LEVEL_CRITICAL) && missingSeatAssertion(message) && displayHasNoSeat()) return;
    g_log_default_handler(domain, level, message, nullptr);
}

}  // namespace

void quietSeatlessDisplay() {
    // GLib picks a handler only if its mask covers all of a message's flags: without the fatal
    // bit, criticals made fatal would bypass this one.
    g_log_set_handler("Gdk", GLogLevelFlags(G_LOG_LEVEL_CRITICAL | G_LOG_FLAG_FATAL), logGdk, nullptr);
}

void quietSeatlessChildren(const std::string& module) {
    // A second pass would save the already extended value as the given one.
    if (modulesAdded || !displayHasNoSeat() || !g_file_test(module.c_str(), G_FILE_TEST_IS_REGULAR)) return;
    const char* given = g_getenv("GTK_MODULES");
    if (given) givenModules = given;
    // Given "a" and module "/m.so", this is "a:/m.so"; unset or blank gives "/m.so" alone.
    std::string modules = given && *given ? std::string(given) + ":" + module : module;
    g_setenv("GTK_MODULES", modules.c_str(), TRUE);
    modulesAdded = true;
}

// The caller owns the returned context.
GAppLaunchContext* seatlessLaunchContext() {
    if (!modulesAdded) return nullptr;
    GAppLaunchContext* context = g_app_launch_context_new();
    if (givenModules)
        g_app_launch_context_setenv(context, "GTK_MODULES", givenModules->c_str());
    else
        g_app_launch_context_unsetenv(context, "GTK_MODULES");
    return context;
}

}  // namespace quorvane
