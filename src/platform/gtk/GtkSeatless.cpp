#include "platform/gtk/GtkSeatless.h"

#include <gtk/gtk.h>

#include <cstring>

namespace quorvane {

namespace {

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
    g_log_set_handler("Gdk", GLogLevelFlags(G_LOG_LEVEL_CRITICAL | G_LOG_FLAG_FATAL), logGdk, nullptr);
}

}  // namespace quorvane
