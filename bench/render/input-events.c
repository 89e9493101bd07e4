/* Sends input through XTest in turns of STEPS events each, INTERVAL ms apart, until COUNT events
 * have gone or it is told to stop (SIGTERM): pointer moves with no button held ("hover"), pointer
 * moves with the first button held ("drag", as when a viewport is orbited), and presses of the
 * four Shift and Control keys ("key"). Each move goes to a point of its own (x = 300 + i % 700,
 * y = 300 + i / 700 % 300, i counting every move). One line of JSON per event: its kind, the
 * point (for a key, its number 0-3 and -1), and the wall clock in ms just before it went to the
 * server. A held button is let go before it ends.
 * Usage: input-events COUNT INTERVAL_MS STEPS */
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static volatile sig_atomic_t stopping = 0;

static void stop(int signal) {
    (void)signal;
    stopping = 1;
}

static double wallMs(void) {
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

int main(int argc, char** argv) {
    if (argc < 4) {
        fprintf(stderr, "usage: %s COUNT INTERVAL_MS STEPS\n", argv[0]);
        return 2;
    }
    const int count = atoi(argv[1]), steps = atoi(argv[3]);
    const long interval = atol(argv[2]) * 1000000L;
    Display* display = XOpenDisplay(NULL);
    if (!display || steps < 1) {
        fprintf(stderr, "input-events: no display\n");
        return 1;
    }
    struct sigaction action = {0};
    action.sa_handler = stop;
    sigaction(SIGTERM, &action, NULL);
    const KeySym keys[4] = {XK_Shift_L, XK_Shift_R, XK_Control_L, XK_Control_R};
    static const char* const kinds[3] = {"hover", "drag", "key"};
    int moves = 0, held = 0;
    for (int i = 0; i < count && !stopping; ++i) {
        const int kind = i / steps % 3;
        if (kind == 1 && !held) {
            XTestFakeButtonEvent(display, 1, True, CurrentTime);
            held = 1;
        } else if (kind != 1 && held) {
            XTestFakeButtonEvent(display, 1, False, CurrentTime);
            held = 0;
        }
        int x, y;
        const double at = wallMs();
        if (kind == 2) {
            x = i % 4;
            y = -1;
            const KeyCode code = XKeysymToKeycode(display, keys[x]);
            XTestFakeKeyEvent(display, code, True, CurrentTime);
            XTestFakeKeyEvent(display, code, False, CurrentTime);
        } else {
            x = 300 + moves % 700;
            y = 300 + moves / 700 % 300;
            ++moves;
            XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
        }
        XFlush(display);
        printf("[\"%s\", %d, %d, %.3f]\n", kinds[kind], x, y, at);
        fflush(stdout);
        struct timespec pause = {interval / 1000000000L, interval % 1000000000L};
        nanosleep(&pause, NULL);
    }
    if (held) XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XCloseDisplay(display);
    return 0;
}
