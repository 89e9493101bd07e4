#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "platform/Json.h"
#include "platform/WebView.h"

namespace quorvane {
class AppContext;
}

// Input synthesis for the automation server: presses, releases, moves and keys become native
// events of the web view; wheel turns and the back and forward buttons become DOM events
// dispatched by the page.
// Main thread only; the state is process-wide.
namespace quorvane::Input {

// Buttons held by synthesized presses: 1 left, 2 right, 4 middle, 8 back, 16 forward.
extern unsigned pressed;
// The button of the press still held; it decides what a move becomes.
extern std::optional<NativeMouseEvent::Button> held;
// The device scale the emulation methods set; wheel deltas are divided by it.
extern double emulatedScale;

// Physical key names ("KeyA", "Enter", "ShiftLeft") to the X11 key codes of those keys.
const std::map<std::string, int>& codes();
// The text a key produces when a command carries none.
std::string chars(const std::string& key);
// The protocol's modifier bits as native modifier flags (the same bits: 1 Alt, 2 Control, 4 Meta, 8 Shift).
unsigned modifierFlags(const Json& params);

// One "Input.dispatchMouseEvent" / "Input.dispatchKeyEvent" command.
void mouse(AppContext& app, const Json& params);
void key(AppContext& app, const Json& params);
// The fingers down on the touch screen, by the client's ids, and the native number given last.
struct Touches {
    struct Down {
        uint32_t native = 0;
        double x = 0, y = 0;
    };
    std::map<long long, Down> down;
    uint32_t lastNative = 0;
};
// One "Input.dispatchTouchEvent" command, as Chromium takes it: touchStart and touchMove put
// down the points whose ids are new and move the others, touchEnd lifts the points it names (all,
// when it names none), touchCancel cancels every one. The error when it is refused, with nothing
// sent; none when its touches went to the view.
std::optional<std::string> touch(AppContext& app, Touches& touches, const Json& params);
// A touch point of a command: its id (the index when the client gives none) and place.
struct TouchPoint {
    long long id = 0;
    double x = 0, y = 0;
};
// The same with a command already read ("touchStart", "touchMove", "touchEnd", "touchCancel").
std::optional<std::string> touchPoints(AppContext& app, Touches& touches, const std::string& type,
                                       const std::map<long long, TouchPoint>& points, unsigned modifiers);

// The bodies that run the page scripts with the locals x, y, button, pressed, m (the back and
// forward buttons) and x, y, dx, dy, m (wheel).
const std::string& sideButtonBody();
const std::string& wheelBody();

}  // namespace quorvane::Input
