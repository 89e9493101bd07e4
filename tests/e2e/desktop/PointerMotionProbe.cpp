// Checks that pointer moves from the X server reach a window at once, not at its frame clock's
// next event flush, with deliverPointerMovesAtOnce; run under an X display with XTest:
//
//   pointer-motion-probe
//
// Each case draws the window first: right after a frame, GTK would hold a lone move for one
// refresh interval (16.7 ms). The moves are sent and the server synced, then the main context
// is run without blocking, a bounded number of times: no wait for any interval.
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <X11/extensions/XTest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/gtk/GtkPointerMotion.h"

namespace {

std::vector<std::pair<int, int>> seen;  // the root positions of the moves the window heard
bool drawn = false;

gboolean onMotion(GtkWidget*, GdkEventMotion* event, gpointer) {
    seen.emplace_back(int(event->x_root), int(event->y_root));
    return TRUE;
}

gboolean onDraw(GtkWidget*, cairo_t*, gpointer) {
    drawn = true;
    return FALSE;
}

int fail(const std::string& message) {
    std::fprintf(stderr, "FAILED: %s\n", message.c_str());
    return 1;
}

// Draws `area` anew and runs the loop until it has been.
void drawAgain(GtkWidget* area) {
    drawn = false;
    gtk_widget_queue_draw(area);
    for (int i = 0; i < 2000 && !drawn; ++i) g_main_context_iteration(nullptr, TRUE);
}

// Sends the moves through XTest in one batch and runs the loop without blocking; what was heard.
std::vector<std::pair<int, int>> move(Display* x, const std::vector<std::pair<int, int>>& points) {
    seen.clear();
    for (const auto& [px, py] : points) XTestFakeMotionEvent(x, -1, px, py, CurrentTime);
    XSync(x, False);
    for (int i = 0; i < 200; ++i) g_main_context_iteration(nullptr, FALSE);
    return seen;
}

}  // namespace

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    // The empty events put in GDK's queue must not make GTK complain.
    g_log_set_always_fatal(GLogLevelFlags(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING));
    GdkDisplay* display = gdk_display_get_default();
    if (!GDK_IS_X11_DISPLAY(display)) return fail("not an X display");
    Display* x = gdk_x11_display_get_xdisplay(display);
    int event, error, major, minor;
    if (!XTestQueryExtension(x, &event, &error, &major, &minor)) return fail("no XTest");

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 300, 300);
    gtk_window_move(GTK_WINDOW(window), 0, 0);
    GtkWidget* area = gtk_drawing_area_new();
    gtk_widget_add_events(area, GDK_POINTER_MOTION_MASK);
    g_signal_connect(area, "motion-notify-event", G_CALLBACK(onMotion), nullptr);
    g_signal_connect(area, "draw", G_CALLBACK(onDraw), nullptr);
    gtk_container_add(GTK_CONTAINER(window), area);
    gtk_widget_show_all(window);
    drawAgain(area);
    if (!drawn) return fail("the window was never drawn");
    // Into the window, and its crossing heard, before the cases.
    move(x, {{100, 100}});
    for (int i = 0; i < 100 && seen.empty(); ++i) g_main_context_iteration(nullptr, TRUE);

    quorvane::deliverPointerMovesAtOnce(display);
    quorvane::deliverPointerMovesAtOnce(display);  // once is enough; a second call adds nothing
    for (int round = 0; round < 5; ++round) {
        drawAgain(area);
        int at = 120 + round * 10;
        auto heard = move(x, {{at, 150}});
        if (heard != std::vector<std::pair<int, int>>{{at, 150}})
            return fail("a lone move right after a frame was held (round " + std::to_string(round) + ")");
    }
    // Moves that came together are still merged into the last, as GTK does.
    drawAgain(area);
    auto heard = move(x, {{200, 200}, {201, 200}, {202, 201}});
    if (heard.empty() || heard.back() != std::pair<int, int>{202, 201}) return fail("the last of a batch was not heard");
    if (heard.size() == 3) return fail("moves queued together were not merged");
    std::printf("pointer motion probe passed\n");
    return 0;
}
