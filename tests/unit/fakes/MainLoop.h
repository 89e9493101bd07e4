#pragma once
// The one way tests run the real GLib main loop: until a condition holds or a deadline passes.
#include <functional>

#include <glib.h>

namespace quorvane::fakes {

// Runs the default main context until `done` holds; false when `seconds` pass first. The
// result says whether the awaited thing happened, so every caller checks it.
[[nodiscard]] inline bool runMainLoopUntil(const std::function<bool()>& done, double seconds = 5) {
    gint64 deadline = g_get_monotonic_time() + gint64(seconds * 1e6);
    for (;;) {
        if (done()) return true;
        if (g_get_monotonic_time() > deadline) return false;
        if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(500);
    }
}

// Runs the default main context for `seconds`, calling `each` between turns: lets what was
// already sent be handled, for checks that something did not happen.
inline void runMainLoopFor(double seconds, const std::function<void()>& each = {}) {
    gint64 deadline = g_get_monotonic_time() + gint64(seconds * 1e6);
    for (;;) {
        if (each) each();
        if (g_get_monotonic_time() > deadline) return;
        if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(500);
    }
}

// Runs whatever the default main context has ready, until nothing is.
inline void runMainLoopUntilIdle() {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
}

}  // namespace quorvane::fakes
