/* Moves the X pointer COUNT times, INTERVAL ms apart, each time to a point of its own inside the
 * window (x = 300 + i % 700, y = 300 + i / 700 % 300), and prints one line of JSON per move:
 * where, and the wall clock in ms just before the move went to the server.
 * Usage: pointer-moves COUNT INTERVAL_MS */
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <stdio.h>
#include <stdlib.h>
#include <time.h>

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: %s COUNT INTERVAL_MS\n", argv[0]);
        return 2;
    }
    const int count = atoi(argv[1]);
    const long interval = atol(argv[2]) * 1000000L;
    Display* display = XOpenDisplay(NULL);
    if (!display) {
        fprintf(stderr, "pointer-moves: no display\n");
        return 1;
    }
    for (int i = 0; i < count; ++i) {
        const int x = 300 + i % 700, y = 300 + i / 700 % 300;
        struct timespec now;
        clock_gettime(CLOCK_REALTIME, &now);
        XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
        XFlush(display);
        printf("[%d, %d, %.3f]\n", x, y, now.tv_sec * 1e3 + now.tv_nsec / 1e6);
        fflush(stdout);
        struct timespec pause = {interval / 1000000000L, interval % 1000000000L};
        nanosleep(&pause, NULL);
    }
    XCloseDisplay(display);
    return 0;
}
