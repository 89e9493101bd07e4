#include "platform/gtk/GtkPointerMotion.h"

#include <gdk/gdkx.h>

namespace quorvane {

namespace {

// GDK lets a held move out as soon as another event stands behind it in its queue: an empty
// event, which no window receives, is put there once the X events read with the move are queued.
gboolean releaseMove(gpointer data) {
    auto* display = static_cast<GdkDisplay*>(data);
    g_object_set_data(G_OBJECT(display), "quorvane-move-release", nullptr);
    g_autoptr(GdkEvent) nothing = gdk_event_new(GDK_NOTHING);
    gdk_display_put_event(display, nothing);
    return G_SOURCE_REMOVE;
}

GdkFilterReturn watchMoves(GdkXEvent* native, GdkEvent*, gpointer data) {
    const auto* xevent = static_cast<const XEvent*>(native);
    // Pointer moves come as XInput 2 events (GenericEvent) or, without it, as MotionNotify.
    if (xevent->type != GenericEvent && xevent->type != MotionNotify) return GDK_FILTER_CONTINUE;
    auto* display = static_cast<GdkDisplay*>(data);
    if (g_object_get_data(G_OBJECT(display), "quorvane-move-release")) return GDK_FILTER_CONTINUE;
    g_object_set_data(G_OBJECT(display), "quorvane-move-release", GINT_TO_POINTER(1));
    g_idle_add_full(GDK_PRIORITY_EVENTS, releaseMove, display, nullptr);
    return GDK_FILTER_CONTINUE;
}

}  // namespace

void deliverPointerMovesAtOnce(GdkDisplay* display) {
    if (!GDK_IS_X11_DISPLAY(display) || g_object_get_data(G_OBJECT(display), "quorvane-moves-at-once")) return;
    g_object_set_data(G_OBJECT(display), "quorvane-moves-at-once", GINT_TO_POINTER(1));
    gdk_window_add_filter(nullptr, watchMoves, display);
}

}  // namespace quorvane
