/*
 * Restores the window's frame from the defaults and, outside gate runs, saves it again after
 * changes.
 */
#include "shell/WindowFrame.h"

namespace quorvane {

namespace {
const char* const kFrameKey = "windowFrame QuorvaneMain";
}

void WindowFrame::restore(Window& window) const {
    auto saved = platform_.defaults.get(kFrameKey);
    // Anything but four numbers leaves the window where it is.
    if (!saved || !saved->is_array() || saved->size() != 4) return;
    for (const auto& v : *saved)
        if (!v.is_number()) return;
    Rect frame{(*saved)[0].get<double>(), (*saved)[1].get<double>(), (*saved)[2].get<double>(),
               (*saved)[3].get<double>()};
    // Too small a frame to use, such as 80 by 600, is ignored.
    if (frame.width < 100 || frame.height < 100) return;
    window.setFrame(frame);
}

void WindowFrame::changed(Window& window) {
    if (gateRun_ || pending_) return;
    pending_ = true;
    // The first change starts the timer and later ones within 0.5 s are absorbed, since the frame
    // is read when it fires.
    platform_.dispatch.after(0.5, lifetime_.bind([this, &window] {
        pending_ = false;
        Rect now = window.frame();
        platform_.defaults.set(kFrameKey, Json::array({now.x, now.y, now.width, now.height}));
    }));
}

}  // namespace quorvane
