#pragma once
#include "platform/Lifetime.h"
#include "platform/Platform.h"
#include "platform/Window.h"

namespace quorvane {

// The main window's frame, remembered in the defaults store from one run to the next. Gate runs
// read it but never write it: the user's frame is not theirs to move.
class WindowFrame {
public:
    WindowFrame(Platform& platform, bool gateRun) : platform_(platform), gateRun_(gateRun) {}

    // Puts `window` where the last run left it, when that frame is usable.
    void restore(Window& window) const;
    // `window` moved or was resized: the frame is written once the drag settles.
    void changed(Window& window);

private:
    Platform& platform_;
    const bool gateRun_;
    bool pending_ = false;
    Lifetime lifetime_;
};

}  // namespace quorvane
