/*
 * Turns a client's mouse, key and touch commands into input for the web view. Mouse and key
 * commands are read leniently, with fallbacks for missing or mistyped values, while touch points
 * are checked and refused with an error text. The mouse buttons held live in variables shared by
 * the whole process, so a press decides whether later moves drag; the touches down live in the
 * object the caller passes in. Most input goes out as native events, but the side buttons and the
 * wheel run scripts in the page instead.
 */
#include "automation/CDPInput.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

#include <glib.h>

#include "scripts/automation/SideButton.js.h"
#include "scripts/automation/Wheel.js.h"
#include "app/AppContext.h"

namespace quorvane::Input {

// The buttons down as a bit mask, with the bits maskOf gives: left and right together are 1 | 2 =
// 3.
unsigned pressed = 0;
// The button a move drags with. After holdButton it is empty exactly when pressed is 0, and
// otherwise its bit is set in pressed; code that changes one must keep the other in step.
std::optional<NativeMouseEvent::Button> held;
// Wheel distances are divided by this, so it must not be 0. At 2, a deltaY of 100 reaches the page
// as 50.
double emulatedScale = 1;

namespace {

// A value of another type counts as missing: the string "5" gives the fallback, not 5.
double number(const Json& params, const char* name, double fallback) {
    auto it = params.find(name);
    return it != params.end() && it->is_number() ? it->get<double>() : fallback;
}

std::string text(const Json& params, const char* name) {
    auto it = params.find(name);
    return it != params.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// An integer param; a number with a fraction is cut to its integer part, anything else gives the fallback.
long long integer(const Json& params, const char* name, long long fallback) {
    auto it = params.find(name);
    if (it == params.end() || !it->is_number()) return fallback;
    // Whole numbers skip the double below, which could not hold all of them exactly beyond 2^53.
    if (it->is_number_integer()) return it->get<long long>();
    double d = it->get<double>();
    // Casting a double that does not fit the integer type is undefined, so huge and non-finite
    // values are turned away first. Within the bound the cast cuts toward zero: 2.9 gives 2 and
    // -2.9 gives -2.
    if (!std::isfinite(d) || std::fabs(d) > 1e15) return fallback;
    return static_cast<long long>(d);
}

// A name not listed here, "none" included, counts as the left button, so a press that names no
// button is a left press.
NativeMouseEvent::Button buttonOf(const std::string& name) {
    if (name == "right") return NativeMouseEvent::right;
    if (name == "middle") return NativeMouseEvent::middle;
    if (name == "back") return NativeMouseEvent::back;
    if (name == "forward") return NativeMouseEvent::forward;
    return NativeMouseEvent::left;
}

// The same bits as the DOM's MouseEvent.buttons, which lets holdButton take the client's "buttons"
// value as it is.
unsigned maskOf(NativeMouseEvent::Button button) {
    switch (button) {
    case NativeMouseEvent::right: return 2;
    case NativeMouseEvent::middle: return 4;
    case NativeMouseEvent::back: return 8;
    case NativeMouseEvent::forward: return 16;
    default: return 1;
    }
}

// The buttons held after a press or release: several may be held at once, and a move drags with
// the one pressed last that is still down. The client's own count of them, when it sends one, wins.
void holdButton(NativeMouseEvent::Button button, bool press, const Json& params) {
    unsigned mask = maskOf(button);
    pressed = press ? pressed | mask : pressed & ~mask;
    auto given = params.find("buttons");
    // This replaces the mask worked out above rather than adding to it. Only the five known bits
    // are kept, so 33 becomes 1.
    if (given != params.end() && given->is_number_integer()) pressed = static_cast<unsigned>(given->get<long long>()) & 31u;
    if (press) held = button;
    if (held && !(pressed & maskOf(*held))) held.reset();
    // The order of earlier presses is not remembered, so this fixed order picks the next button.
    // With left, middle and back down and back held, releasing back leaves 1 | 4 = 5, clears held,
    // and left takes over.
    const NativeMouseEvent::Button order[] = {NativeMouseEvent::left, NativeMouseEvent::right, NativeMouseEvent::middle,
                                              NativeMouseEvent::back, NativeMouseEvent::forward};
    for (auto b : order)
        if (!held && (pressed & maskOf(b))) held = b;
}

// The script's outcome is discarded, so the client does not hear of an error in it. The caller
// must have checked that the web view exists.
void runInPage(AppContext& app, const std::string& body, const Json& args) {
    app.web()->callAsync(body, args, [](const ScriptResult&) {});
}

// The one-character key in upper case, if it is an ASCII letter or digit.
std::string codeForKey(const std::string& key) {
    // The size is in bytes, so a letter outside ASCII, which takes several in UTF-8, gives no
    // code. "a" and "A" both give "KeyA", as they share a physical key.
    if (key.size() != 1) return "";
    char c = key[0];
    if (c >= 'a' && c <= 'z') return std::string("Key") + char(c - 'a' + 'A');
    if (c >= 'A' && c <= 'Z') return std::string("Key") + c;
    if (c >= '0' && c <= '9') return std::string("Digit") + c;
    return "";
}

// Exactly one UTF-8 encoded character.
bool oneCharacter(const std::string& s) {
    // GLib's counting expects valid UTF-8, so the check comes first. Characters are counted, not
    // bytes: a two-byte letter passes.
    if (s.empty() || !g_utf8_validate(s.data(), gssize(s.size()), nullptr)) return false;
    return g_utf8_strlen(s.data(), gssize(s.size())) == 1;
}

std::string lowerCase(const std::string& s) {
    // g_utf8_strdown needs valid UTF-8 too; other bytes are handed back unchanged. Its result is
    // newly allocated, hence the copy and g_free below.
    if (!g_utf8_validate(s.data(), gssize(s.size()), nullptr)) return s;
    gchar* lower = g_utf8_strdown(s.data(), gssize(s.size()));
    std::string out = lower;
    g_free(lower);
    return out;
}

}  // namespace

// X11 key codes (evdev + 8) of the physical keys, as an X server reports them.
const std::map<std::string, int>& codes() {
    static const std::map<std::string, int> table = [] {
        std::map<std::string, int> t = {
            {"Enter", 36},      {"NumpadEnter", 104}, {"Escape", 9},        {"Backspace", 22},   {"Tab", 23},
            {"Space", 65},      {"Delete", 119},      {"ArrowLeft", 113},   {"ArrowRight", 114}, {"ArrowUp", 111},
            {"ArrowDown", 116}, {"Home", 110},        {"End", 115},         {"PageUp", 112},     {"PageDown", 117},
            {"Minus", 20},      {"Equal", 21},        {"BracketLeft", 34},  {"BracketRight", 35}, {"Backslash", 51},
            {"Semicolon", 47},  {"Quote", 48},        {"Comma", 59},        {"Period", 60},      {"Slash", 61},
            {"Backquote", 49},  {"ShiftLeft", 50},    {"ShiftRight", 62},   {"MetaLeft", 133},   {"MetaRight", 134},
            {"AltLeft", 64},    {"AltRight", 108},    {"ControlLeft", 37},  {"ControlRight", 105}, {"F1", 67},
            {"F2", 68},         {"F3", 69},           {"F4", 70},           {"F5", 71},
            {"NumpadSubtract", 82}, {"NumpadAdd", 86},  {"NumpadMultiply", 63}, {"NumpadDivide", 106},
            {"NumpadDecimal", 91},  {"NumpadEqual", 125},
        };
        const std::pair<char, int> letters[] = {
            {'A', 38}, {'B', 56}, {'C', 54}, {'D', 40}, {'E', 26}, {'F', 41}, {'G', 42}, {'H', 43}, {'I', 31},
            {'J', 44}, {'K', 45}, {'L', 46}, {'M', 58}, {'N', 57}, {'O', 32}, {'P', 33}, {'Q', 24}, {'R', 27},
            {'S', 39}, {'T', 28}, {'U', 30}, {'V', 55}, {'W', 25}, {'X', 53}, {'Y', 29}, {'Z', 52},
        };
        for (auto [letter, code] : letters) t[std::string("Key") + letter] = code;
        const std::pair<char, int> digits[] = {
            {'0', 19}, {'1', 10}, {'2', 11}, {'3', 12}, {'4', 13}, {'5', 14}, {'6', 15}, {'7', 16}, {'8', 17}, {'9', 18},
        };
        for (auto [digit, code] : digits) t[std::string("Digit") + digit] = code;
        // Indexed by digit: "Numpad0" is 90 and "Numpad7" is 79. The codes do not rise with the
        // digits, so they are listed one by one.
        const int keypadDigits[] = {90, 87, 88, 89, 83, 84, 85, 79, 80, 81};
        for (int digit = 0; digit < 10; ++digit) t["Numpad" + std::to_string(digit)] = keypadDigits[digit];
        return t;
    }();
    return table;
}

// The text of a key when the client sends none. Named keys are looked up first, a single character
// stands for itself, and other names, such as "F5", give an empty string.
std::string chars(const std::string& key) {
    static const std::map<std::string, std::string> named = {
        {"Enter", "\r"},          {"Escape", "\x1b"},       {"Backspace", "\x7f"},     {"Tab", "\t"},
        {"Delete", "\uF728"},     {"ArrowLeft", "\uF702"},  {"ArrowRight", "\uF703"},  {"ArrowUp", "\uF700"},
        {"ArrowDown", "\uF701"},  {"Home", "\uF729"},       {"End", "\uF72B"},
    };
    auto it = named.find(key);
    if (it != named.end()) return it->second;
    return oneCharacter(key) ? key : "";
}

// Keeps the protocol's four modifier bits. A missing or mistyped value means no modifiers.
unsigned modifierFlags(const Json& params) { return static_cast<unsigned>(integer(params, "modifiers", 0)) & 15u; }

void mouse(AppContext& app, const Json& params) {
    if (!app.window() || !app.web()) return;
    double x = number(params, "x", 0), y = number(params, "y", 0);
    std::string button = params.contains("button") ? text(params, "button") : "none";
    // Clamped while still a long long, so the narrowing to int cannot overflow. A count of 0 or
    // less becomes 1.
    int clickCount = static_cast<int>(std::clamp<long long>(integer(params, "clickCount", 1), 1, 1000));
    std::string type = text(params, "type");
    unsigned flags = modifierFlags(params);

    NativeMouseEvent event;
    event.x = x;
    event.y = y;
    event.modifiers = flags;
    bool side = button == "back" || button == "forward";
    // Done before any event is filled in, so a press normally reports its own button as down and a
    // release reports it as up. It also comes before the side buttons' early return, so they count
    // as held and later moves drag with them.
    if (type == "mousePressed" || type == "mouseReleased") holdButton(buttonOf(button), type == "mousePressed", params);
    if (side && (type == "mousePressed" || type == "mouseReleased")) {
        bool press = type == "mousePressed";
        // The page is given the DOM's own button numbers here, 3 for back and 4 for forward, not
        // the mask bits 8 and 16.
        return runInPage(app, sideButtonBody(), {{"x", x}, {"y", y}, {"button", button == "back" ? 3 : 4}, {"pressed", press}, {"m", flags}});
    }
    if (type == "mousePressed") {
        event.type = NativeMouseEvent::down;
        event.button = buttonOf(button);
        event.clickCount = clickCount;
        event.pressedButtons = pressed;
        app.web()->sendMouse(event);
    } else if (type == "mouseReleased") {
        event.type = NativeMouseEvent::up;
        event.button = buttonOf(button);
        event.clickCount = clickCount;
        event.pressedButtons = pressed;
        app.web()->sendMouse(event);
    } else if (type == "mouseMoved" && held) {
        event.type = NativeMouseEvent::dragged;
        // The drag uses the remembered button, not the one named in the move command.
        event.button = *held;
        event.clickCount = 1;
        event.pressedButtons = pressed;
        app.web()->sendMouse(event);
    } else if (type == "mouseMoved") {
        // Real motion, so the engine's own hover state (CSS :hover, enter and leave) follows.
        event.type = NativeMouseEvent::moved;
        event.clickCount = 0;
        app.web()->sendMouse(event);
    } else if (type == "mouseWheel") {
        double dx = number(params, "deltaX", 0) / emulatedScale;
        double dy = number(params, "deltaY", 0) / emulatedScale;
        runInPage(app, wheelBody(), {{"x", x}, {"y", y}, {"dx", dx}, {"dy", dy}, {"m", flags}});
    }
}

void key(AppContext& app, const Json& params) {
    if (!app.window() || !app.web()) return;
    std::string type = text(params, "type");
    if (type == "char") return;  // the text came with the key-down before it

    NativeKeyEvent event;
    event.key = text(params, "key");
    std::string code = text(params, "code");
    // A client may send only the key. "a" then becomes "KeyA" and still finds its key code below.
    if (code.empty()) code = codeForKey(event.key);
    event.modifiers = modifierFlags(params);
    std::string given = text(params, "text");
    // The client's own text wins over what the key name would give.
    event.characters = given.empty() ? chars(event.key) : given;
    std::string unmodified = text(params, "unmodifiedText");
    // The client's unmodified text comes first. Without it, Shift is undone by lower-casing: "A"
    // becomes "a", but "!" stays "!", as the keyboard layout is not known here.
    if (!unmodified.empty()) event.charactersIgnoringModifiers = unmodified;
    else if (event.modifiers & 8u) event.charactersIgnoringModifiers = lowerCase(event.characters);
    else event.charactersIgnoringModifiers = event.characters;
    auto found = codes().find(code);
    // An unknown code does not stop the event: it goes out with key code 0 and its characters.
    event.keyCode = found == codes().end() ? 0 : found->second;
    // Whatever is not "keyUp" is sent as a key going down.
    event.up = type == "keyUp";

    app.web()->focus();
    // Modifier keys carry no text, even if the client sent some. They return before autoRepeat is
    // read, so they are not marked as repeats.
    if (event.key == "Shift" || event.key == "Meta" || event.key == "Alt" || event.key == "Control") {
        event.modifierKey = true;
        event.characters.clear();
        event.charactersIgnoringModifiers.clear();
        app.web()->sendKey(event);
        return;
    }
    auto repeat = params.find("autoRepeat");
    event.repeat = repeat != params.end() && repeat->is_boolean() && repeat->get<bool>();
    app.web()->sendKey(event);
}

namespace {

// Fills points by touch id and returns an error text, or nothing when all is well. After an error
// the map may be partly filled and must not be used.
std::optional<std::string> touchPointsOf(const Json& params, std::map<long long, TouchPoint>& points) {
    auto list = params.find("touchPoints");
    if (list == params.end() || !list->is_array()) return "Invalid parameters: touchPoints: array expected";
    size_t withId = 0;
    long long index = 0;
    for (const auto& point : *list) {
        if (!point.is_object() || !point.contains("x") || !point["x"].is_number() || !point.contains("y") ||
            !point["y"].is_number())
            return "Invalid parameters: touchPoints: objects with the numbers x and y expected";
        // Without an id of its own a point is named by its place in the list, so three such points
        // are touches 0, 1 and 2 in each command.
        TouchPoint p{index++, point["x"].get<double>(), point["y"].get<double>()};
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) return "Invalid parameters: touchPoints: finite x and y expected";
        if (auto id = point.find("id"); id != point.end()) {
            if (!id->is_number_integer() || id->get<long long>() < INT32_MIN || id->get<long long>() > INT32_MAX)
                return "Invalid parameters: touchPoints.id: int32 value expected";
            p.id = id->get<long long>();
            ++withId;
        }
        // When an id is repeated, the last point with it wins.
        points[p.id] = p;
    }
    // Mixing the two would confuse touches: a point without an id in second place is named 1, the
    // same as one that gives the id 1.
    if (withId > 0 && withId < list->size()) return "All or none of the provided TouchPoints must supply ids.";
    return std::nullopt;
}

}  // namespace

// Checks the command against the touches already down and leaves the sending to touchPoints. The
// text it returns is the error for the client; std::nullopt means success.
std::optional<std::string> touch(AppContext& app, Touches& touches, const Json& params) {
    std::string type = text(params, "type");
    if (type != "touchStart" && type != "touchMove" && type != "touchEnd" && type != "touchCancel")
        return "Unexpected event type '" + type + "'";
    std::map<long long, TouchPoint> points;
    if (auto error = touchPointsOf(params, points)) return error;
    bool pressing = type == "touchStart" || type == "touchMove";
    if (pressing && points.empty()) return "TouchStart and TouchMove must have at least one touch point.";
    if (type == "touchCancel" && !points.empty()) return "TouchCancel must not have any touch points.";
    if (type != "touchStart" && touches.down.empty()) return "Must send a TouchStart first to start a new touch.";
    return touchPoints(app, touches, type, points, modifierFlags(params));
}

// Expects a type and points that touch() would accept, as it does not check them again. touches is
// changed only at the very end, so an error return leaves it as it was.
std::optional<std::string> touchPoints(AppContext& app, Touches& touches, const std::string& type,
                                       const std::map<long long, TouchPoint>& points, unsigned flags) {
    WebView* web = app.web();
    if (!web) return "the page is gone";
    bool pressing = type == "touchStart" || type == "touchMove";

    // What the command does to the touches down, worked out before any of it is sent.
    using Touch = Touches::Down;
    // Work is done on copies of the map and of the last number, so a refused command uses up
    // neither touches nor numbers.
    std::map<long long, Touch> after = touches.down;
    uint32_t native = touches.lastNative;
    std::vector<NativeTouchEvent> events;
    auto add = [&](NativeTouchEvent::Type kind, const Touch& t) {
        events.push_back({kind, t.native, t.x, t.y, flags});
    };
    if (pressing) {
        for (const auto& [id, p] : points) {
            // Start and move share this path: an id not yet down begins a touch, a changed
            // position moves one, and an unchanged one sends nothing. Touches left out of the list
            // stay down.
            auto down = after.find(id);
            if (down == after.end()) {
                // The page names a touch by its native number: the client's id where it can be
                // one, else the next that is not 0 and no other touch down has.
                auto taken = [&](uint32_t n) {
                    // Looks in the working copy, so touches begun earlier in this same command
                    // count as well.
                    return std::any_of(after.begin(), after.end(), [&](const auto& t) { return t.second.native == n; });
                };
                uint32_t own = id > 0 && id <= INT32_MAX ? static_cast<uint32_t>(id) : 0;
                if (!own || taken(own)) {
                    // Wraps past the largest value to 1, so 0 is never given out. With no touches
                    // down and the last number 0, new ids 0 and 1 get 1 and 2: id 0 takes 1 first,
                    // and id 1 then finds its own number taken.
                    do native = native == UINT32_MAX ? 1 : native + 1;
                    while (taken(native));
                    own = native;
                }
                Touch t{own, p.x, p.y};
                after[id] = t;
                add(NativeTouchEvent::begin, t);
            } else if (down->second.x != p.x || down->second.y != p.y) {
                down->second.x = p.x;
                down->second.y = p.y;
                add(NativeTouchEvent::move, down->second);
            }
        }
    } else if (type == "touchEnd" && !points.empty()) {
        // Only the listed touches end, each at the position given here; an id that is not down is
        // passed over.
        for (const auto& [id, p] : points) {
            auto down = after.find(id);
            if (down == after.end()) continue;
            add(NativeTouchEvent::end, {down->second.native, p.x, p.y});
            after.erase(down);
        }
    } else {
        // With no points, touchEnd ends every touch and touchCancel cancels every one, at their
        // last known positions. The map is cleared after the loop, which still reads from it.
        for (const auto& [id, t] : after) add(type == "touchEnd" ? NativeTouchEvent::end : NativeTouchEvent::cancel, t);
        after.clear();
    }
    // The first event shows whether touch input works at all. If it is refused, the return comes
    // before touches is updated, so the record still matches what was sent. A command that changes
    // nothing has no events and succeeds.
    if (!events.empty() && !web->sendTouch(events.front()))
        return "Touch input is not available: the view is not shown on a display with a seat";
    for (size_t i = 1; i < events.size(); ++i) web->sendTouch(events[i]);
    touches.down = std::move(after);
    touches.lastNative = native;
    return std::nullopt;
}

// The script text is a function expression, called here by argument name. The names must match the
// keys mouse() passes to runInPage, so a change to one needs the other.
const std::string& sideButtonBody() {
    static const std::string body = "return (" + std::string(scripts::automation::SideButton) + ")(x, y, button, pressed, m);";
    return body;
}

// Built once, like the side button's body, and tied in the same way to the keys x, y, dx, dy and
// m.
const std::string& wheelBody() {
    static const std::string body = "return (" + std::string(scripts::automation::Wheel) + ")(x, y, dx, dy, m);";
    return body;
}

}  // namespace quorvane::Input
