/*
 * Checks how DevTools input commands, given as JSON, turn into native mouse, key and touch events
 * or into page script calls. Input::mouse, Input::key and Input::touch receive the app context,
 * find its web view and deliver there; the fake view records what arrives in mice, keys, touches
 * and calls, which the tests then read. Mouse buttons are remembered between commands in the
 * static Input::pressed and Input::held, so the order of commands matters and the fixture resets
 * that state. Fingers are remembered in an Input::Touches object that the caller passes in.
 */
#include <gtest/gtest.h>
#include <tuple>

#include "automation/CDPInput.h"
#include "fakes/FakePlatform.h"
#include "fakes/FakeContext.h"

using namespace quorvane;
using namespace quorvane::fakes;

namespace {

// Input keeps its button state and scale in statics, which outlive a test. They are reset before
// each test so that earlier ones cannot affect it, and again afterwards so that nothing leaks into
// other tests of the same program.
class InputTest : public ::testing::Test {
protected:
    // The context is built from the fake platform and the view pointer is read from the context,
    // so the members must stay declared in the order fake, app, web.
    InputTest() : app(fake), web(app.webView) {
        Input::pressed = 0;
        Input::held.reset();
        Input::emulatedScale = 1;
    }
    ~InputTest() override {
        Input::pressed = 0;
        Input::held.reset();
        Input::emulatedScale = 1;
    }
    // Sends one key command of any type, with keyDown as the default, and returns the native event
    // it produced. It requires exactly one new event, so a command expected to produce none must
    // call Input::key directly. The parameters are taken by value because the default type is
    // written into them.
    NativeKeyEvent keyDown(Json params) {
        if (!params.contains("type")) params["type"] = "keyDown";
        size_t before = web->keys.size();
        Input::key(app, params);
        // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and
        // cannot be used in a function that returns an event.
        EXPECT_EQ(web->keys.size(), before + 1) << params.dump();
        // After a failed expectation the list may be empty, and back() on an empty list is
        // undefined; a blank event lets the test go on.
        return web->keys.empty() ? NativeKeyEvent{} : web->keys.back();
    }

    FakePlatform fake;
    FakeContext app;
    FakeWebView* web = nullptr;
};

}  // namespace

// X11 key codes are the Linux input codes plus 8: the A key is 30 there and 38 here. They name a
// position on the keyboard, so the code for KeyQ does not depend on the layout.
TEST_F(InputTest, CodesAreTheX11KeyCodesOfThePhysicalKeys) {
    const std::pair<const char*, int> cases[] = {
        {"KeyA", 38},       {"KeyQ", 24},       {"KeyZ", 52},       {"KeyM", 58},      {"Digit1", 10},
        {"Digit9", 18},     {"Digit0", 19},     {"Enter", 36},      {"NumpadEnter", 104}, {"Escape", 9},
        {"Backspace", 22},  {"Tab", 23},        {"Space", 65},      {"Delete", 119},   {"ArrowLeft", 113},
        {"ArrowRight", 114}, {"ArrowUp", 111},  {"ArrowDown", 116}, {"Home", 110},     {"End", 115},
        {"PageUp", 112},    {"PageDown", 117},  {"Minus", 20},      {"Equal", 21},     {"Backquote", 49},
        {"Slash", 61},      {"ShiftLeft", 50},  {"ShiftRight", 62}, {"ControlLeft", 37}, {"ControlRight", 105},
        {"AltLeft", 64},    {"AltRight", 108},  {"MetaLeft", 133},  {"MetaRight", 134}, {"F1", 67},
        {"F5", 71},         {"Numpad0", 90},    {"Numpad1", 87},    {"Numpad5", 84},   {"Numpad9", 81},
        {"NumpadSubtract", 82}, {"NumpadAdd", 86}, {"NumpadDecimal", 91}, {"NumpadDivide", 106},
    };
    for (auto [name, code] : cases) EXPECT_EQ(Input::codes().at(name), code) << name;
    // Every key its own code: 39 named keys, 26 letters, 10 digits.
    std::set<int> distinct;
    for (const auto& [name, code] : Input::codes()) distinct.insert(code);
    EXPECT_EQ(Input::codes().size(), 91u);
    EXPECT_EQ(distinct.size(), Input::codes().size());
}

// Arrows, Home, End and Delete use the private-use characters AppKit assigns to function keys,
// such as U+F700 for up. A key of one character is its own text, counted in characters and not
// bytes, as é shows with its two bytes in UTF-8. Other names, such as F1, give an empty string.
TEST_F(InputTest, CharsGivesTheTextOfNamedAndOneCharacterKeys) {
    const std::pair<const char*, const char*> cases[] = {
        {"Enter", "\r"},         {"Escape", "\x1b"},       {"Backspace", "\x7f"},    {"Tab", "\t"},
        {"Delete", "\uF728"},    {"ArrowLeft", "\uF702"},  {"ArrowRight", "\uF703"}, {"ArrowUp", "\uF700"},
        {"ArrowDown", "\uF701"}, {"Home", "\uF729"},       {"End", "\uF72B"},        {"a", "a"},
        {"%", "%"},              {"é", "é"},               {"F1", ""},               {"Shift", ""},
        {"", ""},                {"ab", ""},
    };
    for (auto [key, text] : cases) EXPECT_EQ(Input::chars(key), text) << key;
}

// A missing button, "none" and an unknown name all act as the left button. The masks are the bits
// 1 for left, 2 for right and 4 for middle. Each round must end with its release, or the next
// round's mask would include the old button.
TEST_F(InputTest, PressAndReleaseChooseTheButtonAndTrackWhatIsHeld) {
    struct Case {
        Json button;
        NativeMouseEvent::Button native;
        unsigned mask;
    } cases[] = {
        {"none", NativeMouseEvent::left, 1},   {"left", NativeMouseEvent::left, 1},
        {"right", NativeMouseEvent::right, 2}, {"middle", NativeMouseEvent::middle, 4},
        {"sideways", NativeMouseEvent::left, 1}, {nullptr, NativeMouseEvent::left, 1},
    };
    for (const auto& c : cases) {
        Json params = {{"type", "mousePressed"}, {"x", 12.5}, {"y", 40}, {"modifiers", 2}};
        // The null row leaves the field out altogether, which covers a command without a button.
        if (!c.button.is_null()) params["button"] = c.button;
        Input::mouse(app, params);
        EXPECT_EQ(Input::pressed, c.mask) << c.button;
        ASSERT_TRUE(Input::held.has_value());
        EXPECT_EQ(*Input::held, c.native);
        // Read this reference before the next command is sent: appending another event to the list
        // may invalidate it.
        const auto& down = web->mice.back();
        EXPECT_EQ(down.type, NativeMouseEvent::down);
        EXPECT_EQ(down.button, c.native);
        EXPECT_EQ(down.x, 12.5);
        EXPECT_EQ(down.y, 40);
        EXPECT_EQ(down.modifiers, 2u);
        // The event of a press already includes the button that went down, whereas the event of a
        // release no longer includes the one that went up.
        EXPECT_EQ(down.pressedButtons, c.mask);

        params["type"] = "mouseReleased";
        Input::mouse(app, params);
        EXPECT_EQ(Input::pressed, 0u);
        EXPECT_FALSE(Input::held.has_value());
        const auto& up = web->mice.back();
        EXPECT_EQ(up.type, NativeMouseEvent::up);
        EXPECT_EQ(up.button, c.native);
        EXPECT_EQ(up.pressedButtons, 0u);
    }
    EXPECT_TRUE(web->calls.empty()) << "presses and releases run no page script";
}

// The engine takes no back or forward button from the desktop: the page script gives them.
TEST_F(InputTest, BackAndForwardAreThePageScriptsButtonsThreeAndFour) {
    const std::tuple<const char*, NativeMouseEvent::Button, unsigned, int> cases[] = {
        {"back", NativeMouseEvent::back, 8, 3}, {"forward", NativeMouseEvent::forward, 16, 4}};
    for (auto [name, native, mask, number] : cases) {
        // Emptied for each button so that index 0 is its press and index 1 its release.
        web->calls.clear();
        Input::mouse(app, {{"type", "mousePressed"}, {"button", name}, {"x", 7}, {"y", 9}, {"modifiers", 2}});
        // The buttons are tracked in the same state as the native ones, with the bits 8 and 16,
        // even though no native event is sent.
        EXPECT_EQ(Input::pressed, mask) << name;
        ASSERT_TRUE(Input::held.has_value());
        EXPECT_EQ(*Input::held, native);
        Input::mouse(app, {{"type", "mouseReleased"}, {"button", name}, {"x", 7}, {"y", 9}});
        EXPECT_EQ(Input::pressed, 0u);
        EXPECT_FALSE(Input::held.has_value());
        ASSERT_EQ(web->calls.size(), 2u);
        EXPECT_EQ(web->calls[0].body, Input::sideButtonBody());
        // The script gets the DOM button number, 3 or 4, and not the mask bit. The whole numbers
        // sent by the client compare equal to 7.0 and 9.0 because the JSON library compares
        // numbers by value.
        EXPECT_EQ(web->calls[0].args, Json({{"x", 7.0}, {"y", 9.0}, {"button", number}, {"pressed", true}, {"m", 2}}));
        EXPECT_EQ(web->calls[1].args["pressed"], false);
    }
    EXPECT_TRUE(web->mice.empty()) << "no native event for either";
}

// Several buttons may be held at once: a release lets go of its own, and a move drags with the
// one pressed last that is still down. A client that counts the held buttons itself is believed.
TEST_F(InputTest, ButtonsAreHeldTogetherAndReleasedOneByOne) {
    Input::mouse(app, {{"type", "mousePressed"}, {"button", "left"}});
    Input::mouse(app, {{"type", "mousePressed"}, {"button", "middle"}});
    Input::mouse(app, {{"type", "mousePressed"}, {"button", "right"}});
    // Left 1, middle 4 and right 2 add up to 7, and held names the button of the latest press.
    EXPECT_EQ(Input::pressed, 7u);
    EXPECT_EQ(Input::held, NativeMouseEvent::right);
    EXPECT_EQ(web->mice.back().pressedButtons, 7u);

    // Taking right (2) out of 7 leaves 5, which is left and middle. held passes to left, and the
    // move below drags with it.
    Input::mouse(app, {{"type", "mouseReleased"}, {"button", "right"}});
    EXPECT_EQ(web->mice.back().pressedButtons, 5u) << "the release's event holds what stays down";
    EXPECT_EQ(Input::held, NativeMouseEvent::left);
    Input::mouse(app, {{"type", "mouseMoved"}, {"x", 3}, {"y", 4}});
    EXPECT_EQ(web->mice.back().type, NativeMouseEvent::dragged);
    EXPECT_EQ(web->mice.back().button, NativeMouseEvent::left);
    EXPECT_EQ(web->mice.back().pressedButtons, 5u);

    // A release of a button never pressed lets go of nothing else.
    Input::mouse(app, {{"type", "mouseReleased"}, {"button", "back"}});
    // The bit for back, 8, is not set in 5, so clearing it changes nothing.
    EXPECT_EQ(Input::pressed, 5u);
    Input::mouse(app, {{"type", "mouseReleased"}, {"button", "left"}});
    Input::mouse(app, {{"type", "mouseReleased"}, {"button", "middle"}});
    EXPECT_EQ(Input::pressed, 0u);
    EXPECT_FALSE(Input::held.has_value());

    // The client's count wins over ours, whatever it pressed before.
    Input::mouse(app, {{"type", "mousePressed"}, {"button", "right"}});
    // Our own count would still have right down after this release of left. The buttons field says
    // 0, so right is dropped as well and held becomes empty.
    Input::mouse(app, {{"type", "mouseReleased"}, {"button", "left"}, {"buttons", 0}});
    EXPECT_EQ(Input::pressed, 0u);
    EXPECT_FALSE(Input::held.has_value());
    // The press alone would give 4; the client's 6 adds right to it, while held still names the
    // button this command pressed.
    Input::mouse(app, {{"type", "mousePressed"}, {"button", "middle"}, {"buttons", 6}});
    EXPECT_EQ(Input::pressed, 6u);
    EXPECT_EQ(Input::held, NativeMouseEvent::middle);
}

TEST_F(InputTest, ClickCountsAndModifiersAreReadWithTheirFallbacks) {
    // A count that is missing, below 1 or not a number becomes 1, and a fraction is cut off, so
    // 2.9 counts as 2. The string "2" is not converted.
    const std::pair<Json, int> counts[] = {{Json(), 1}, {1, 1}, {2, 2}, {3, 3}, {0, 1}, {-4, 1}, {2.9, 2}, {"2", 1}};
    for (const auto& [count, expected] : counts) {
        Json params = {{"type", "mousePressed"}};
        if (!count.is_null()) params["clickCount"] = count;
        Input::mouse(app, params);
        EXPECT_EQ(web->mice.back().clickCount, expected) << count;
    }
    // Just the low four bits are kept: 18 is 16 + 2 and comes out as 2. A string gives 0, but 8.0
    // is accepted as a number.
    const std::pair<Json, unsigned> modifiers[] = {{Json(), 0}, {0, 0}, {1, 1}, {15, 15}, {18, 2}, {"8", 0}, {8.0, 8}};
    for (const auto& [value, expected] : modifiers) {
        // A release without a press before it still sends its event, so the modifiers can be read
        // from it.
        Json params = {{"type", "mouseReleased"}};
        if (!value.is_null()) params["modifiers"] = value;
        Input::mouse(app, params);
        EXPECT_EQ(web->mice.back().modifiers, expected) << value;
    }
}

// The same mouseMoved command becomes a different native event depending on the state left by
// earlier commands: dragged with the held button while one is down, moved once none is.
TEST_F(InputTest, AMoveWhileHeldIsANativeDragAndAfterTheReleaseANativeMove) {
    Input::mouse(app, {{"type", "mousePressed"}, {"button", "right"}, {"x", 10}, {"y", 20}, {"clickCount", 2}});
    Input::mouse(app, {{"type", "mouseMoved"}, {"x", 30}, {"y", 45}, {"modifiers", 8}});
    ASSERT_EQ(web->mice.size(), 2u);
    const auto& drag = web->mice.back();
    EXPECT_EQ(drag.type, NativeMouseEvent::dragged);
    EXPECT_EQ(drag.button, NativeMouseEvent::right);
    EXPECT_EQ(drag.x, 30);
    EXPECT_EQ(drag.y, 45);
    // The press had a click count of 2, but a drag does not inherit it and falls back to 1.
    EXPECT_EQ(drag.clickCount, 1);
    EXPECT_EQ(drag.pressedButtons, 2u);
    EXPECT_EQ(drag.modifiers, 8u);
    EXPECT_TRUE(web->calls.empty());

    Input::mouse(app, {{"type", "mouseReleased"}, {"button", "right"}, {"x", 30}, {"y", 45}});
    Input::mouse(app, {{"type", "mouseMoved"}, {"x", 31}, {"y", 46}, {"modifiers", 6}});
    ASSERT_EQ(web->mice.size(), 4u);
    const auto& move = web->mice.back();
    EXPECT_EQ(move.type, NativeMouseEvent::moved);
    EXPECT_EQ(move.x, 31);
    EXPECT_EQ(move.y, 46);
    EXPECT_EQ(move.pressedButtons, 0u);
    EXPECT_EQ(move.modifiers, 6u);
    EXPECT_TRUE(web->calls.empty()) << "a move runs no page script";
}

// Only the deltas are scaled, so at scale 2 a deltaY of 100 becomes 50 while the position stays at
// 5, 6. Missing deltas and coordinates count as 0. The wheel goes through the page script and
// leaves no native mouse event.
TEST_F(InputTest, WheelDeltasAreDividedByTheEmulatedScale) {
    Input::emulatedScale = 2;
    Input::mouse(app, {{"type", "mouseWheel"}, {"x", 5}, {"y", 6}, {"deltaY", 100}, {"modifiers", 1}});
    Input::emulatedScale = 1;
    Input::mouse(app, {{"type", "mouseWheel"}, {"deltaX", -30}});
    ASSERT_EQ(web->calls.size(), 2u);
    EXPECT_EQ(web->calls[0].body, Input::wheelBody());
    EXPECT_EQ(web->calls[0].args, Json({{"x", 5.0}, {"y", 6.0}, {"dx", 0.0}, {"dy", 50.0}, {"m", 1}}));
    EXPECT_EQ(web->calls[1].args, Json({{"x", 0.0}, {"y", 0.0}, {"dx", -30.0}, {"dy", 0.0}, {"m", 0}}));
    EXPECT_TRUE(web->mice.empty());
}

TEST_F(InputTest, OtherMouseTypesAndAMissingWindowOrWebViewDoNothing) {
    Input::mouse(app, {{"type", "mouseDragged"}});
    // A command without a type is ignored in the same way as one with an unknown type.
    Input::mouse(app, {{"x", 1}});
    EXPECT_TRUE(web->mice.empty());
    EXPECT_TRUE(web->calls.empty());
    app.removeWindow();
    Input::mouse(app, {{"type", "mousePressed"}});
    Input::key(app, {{"type", "keyDown"}, {"key", "a"}});
    EXPECT_TRUE(web->mice.empty());
    EXPECT_TRUE(web->keys.empty());
    // Without a view the press must not be recorded either; otherwise a button nobody can see
    // pressed would turn later moves into drags.
    EXPECT_EQ(Input::pressed, 0u);
}

// The key code comes from "code" when there is one, and an unknown code gives 0 without a second
// try by key. Without "code", a letter or digit is looked up by itself, so "a" gives 38, while "%"
// and "ArrowLeft" give 0. The characters come from "text" if it is a string, else from the key's
// name.
TEST_F(InputTest, KeyDownsGetTheirCodeCharactersAndModifiers) {
    struct Case {
        Json params;
        int keyCode;
        // The unmodified text is "unmodifiedText" if given. Otherwise it follows the characters,
        // except that a shifted letter loses its capital: "A" with modifiers 8 gives "a".
        std::string characters, unmodified;
        unsigned modifiers;
    } cases[] = {
        {{{"key", "a"}}, 38, "a", "a", 0},
        {{{"key", "1"}}, 10, "1", "1", 0},
        {{{"key", "%"}}, 0, "%", "%", 0},
        {{{"key", "ArrowLeft"}, {"code", "ArrowLeft"}}, 113, "\uF702", "\uF702", 0},
        {{{"key", "ArrowLeft"}}, 0, "\uF702", "\uF702", 0},
        {{{"key", "Enter"}, {"code", "Enter"}, {"text", "\r"}}, 36, "\r", "\r", 0},
        {{{"key", "A"}, {"code", "KeyA"}, {"modifiers", 8}}, 38, "A", "a", 8},
        {{{"key", "A"}, {"modifiers", 8}, {"text", "A"}, {"unmodifiedText", "q"}}, 38, "A", "q", 8},
        {{{"key", "z"}, {"code", "KeyZ"}, {"modifiers", 4}}, 52, "z", "z", 4},
        {{{"key", "k"}, {"code", "KeyK"}, {"modifiers", 2}}, 45, "k", "k", 2},
        {{{"key", "Dead"}, {"code", "Quote"}, {"text", "é"}}, 48, "é", "é", 0},
        {{{"key", "F1"}, {"code", "F1"}}, 67, "", "", 0},
        {{{"key", "x"}, {"code", "NoSuchKey"}}, 0, "x", "x", 0},
        {{{"key", "x"}, {"text", 5}}, 53, "x", "x", 0},
        {{{"type", "rawKeyDown"}, {"key", "b"}}, 56, "b", "b", 0},
        {{{"type", "something"}, {"key", "b"}}, 56, "b", "b", 0},
    };
    // The last two rows show that rawKeyDown and an unknown type are both delivered as presses,
    // unlike mouse commands, where an unknown type does nothing.
    for (const auto& c : cases) {
        auto e = keyDown(c.params);
        EXPECT_FALSE(e.up) << c.params;
        EXPECT_FALSE(e.modifierKey) << c.params;
        EXPECT_EQ(e.keyCode, c.keyCode) << c.params;
        EXPECT_EQ(e.characters, c.characters) << c.params;
        EXPECT_EQ(e.charactersIgnoringModifiers, c.unmodified) << c.params;
        EXPECT_EQ(e.modifiers, c.modifiers) << c.params;
        EXPECT_EQ(e.key, c.params["key"].get<std::string>());
    }
    // Each key command asks for the focus once, so the count equals the number of rows.
    EXPECT_EQ(web->focuses, int(std::size(cases))) << "the web view takes the keyboard focus first";
}

TEST_F(InputTest, KeyUpsAndRepeatsAreMarked) {
    auto up = keyDown({{"type", "keyUp"}, {"key", "a"}, {"code", "KeyA"}, {"modifiers", 2}});
    EXPECT_TRUE(up.up);
    EXPECT_EQ(up.modifiers, 2u);
    EXPECT_FALSE(up.repeat);
    EXPECT_TRUE(keyDown({{"key", "a"}, {"autoRepeat", true}}).repeat);
    // Just the boolean true marks a repeat; a string is not read as true.
    EXPECT_FALSE(keyDown({{"key", "a"}, {"autoRepeat", "yes"}}).repeat);
}

// Shift, Control, Alt and Meta are recognized by "key", and their events carry no characters even
// when the client sends a text. The flags are passed on exactly as given, without adding or
// removing the key itself, so 8 stays 8 for all four.
TEST_F(InputTest, ModifierKeysAreModifierChangesAndAReleaseKeepsTheOthersHeld) {
    const std::pair<const char*, const char*> keys[] = {
        {"Shift", "ShiftLeft"}, {"Control", "ControlRight"}, {"Alt", "AltLeft"}, {"Meta", "MetaLeft"}};
    for (auto [key, code] : keys) {
        auto down = keyDown({{"key", key}, {"code", code}, {"modifiers", 8}, {"text", "x"}});
        EXPECT_TRUE(down.modifierKey) << key;
        EXPECT_FALSE(down.up);
        EXPECT_EQ(down.modifiers, 8u);
        EXPECT_EQ(down.keyCode, Input::codes().at(code));
        EXPECT_EQ(down.characters, "");
        // The client has taken the released key out of the flags: the ones left are still held.
        auto up = keyDown({{"type", "keyUp"}, {"key", key}, {"code", code}, {"modifiers", 1}});
        EXPECT_TRUE(up.modifierKey);
        EXPECT_TRUE(up.up);
        EXPECT_EQ(up.modifiers, 1u) << key;
    }
    // "ShiftLeft" is a value for "code"; given as "key" it makes an ordinary key event.
    EXPECT_FALSE(keyDown({{"key", "ShiftLeft"}}).modifierKey) << "only the key names count";
}

// A keyDown already carries its text in the native event, so a char command adds no second event
// and does not take the focus either. It calls Input::key directly because the keyDown helper
// insists on one event.
TEST_F(InputTest, ACharCommandProducesNothing) {
    Input::key(app, {{"type", "char"}, {"key", "a"}, {"text", "a"}});
    EXPECT_TRUE(web->keys.empty());
    EXPECT_EQ(web->focuses, 0);
}

namespace {

using Touch = std::tuple<NativeTouchEvent::Type, uint32_t, double, double>;

// Turns events into tuples, which compare with == and so check type, number, position and order at
// once. The modifiers are left out and have to be checked separately.
std::vector<Touch> touchesOf(const std::vector<NativeTouchEvent>& events) {
    std::vector<Touch> out;
    for (const auto& e : events) out.emplace_back(e.type, e.touch, e.x, e.y);
    return out;
}

// Leaves "id" out entirely when none is given, since a command may have ids on all of its points
// or on none.
Json point(double x, double y, std::optional<int> id = std::nullopt) {
    Json p = {{"x", x}, {"y", y}};
    if (id) p["id"] = *id;
    return p;
}

}  // namespace

// As Chromium takes touch commands: new ids go down, known ones move (when they moved), an end
// lifts the points it names or all, a cancel cancels all; each finger keeps its native touch,
// whose number is the client's id where that can be one (not 0, not one a finger down has).
TEST_F(InputTest, TouchCommandsPutDownMoveAndLiftFingersByTheirIds) {
    using T = NativeTouchEvent;
    struct Case {
        // The rows form one sequence and cannot be reordered. A touchStart for finger 1, already
        // down, is a move, and repeating its position sends nothing. A touchMove with the unknown
        // id 7 puts a finger down, after the move of finger 2 although listed before it. An end
        // uses the position it is given and ignores the unknown id 9.
        const char* type;
        // A list, so that one point stays a list of one under every compiler's brace rules.
        std::vector<Json> points;
        // Id -3 cannot be a native number and gets 2, which is free again after the earlier end.
        // The cancel then follows the client ids -3, 1, 7, hence the native order 2, 1, 7, at each
        // finger's last position. The two points without ids become 3 and 1, and an end without
        // points lifts both where they are.
        std::vector<Touch> sent;
    } cases[] = {
        {"touchStart", {point(10, 10, 1)}, {{T::begin, 1, 10, 10}}},
        {"touchStart", {point(20, 20, 2)}, {{T::begin, 2, 20, 20}}},
        {"touchStart", {point(15, 15, 1)}, {{T::move, 1, 15, 15}}},
        {"touchMove", {point(15, 15, 1)}, {}},
        {"touchMove", {point(30, 30, 7), point(21, 20, 2)}, {{T::move, 2, 21, 20}, {T::begin, 7, 30, 30}}},
        {"touchEnd", {point(1, 1, 2), point(5, 5, 9)}, {{T::end, 2, 1, 1}}},
        {"touchStart", {point(40, 40, -3)}, {{T::begin, 2, 40, 40}}},
        {"touchCancel", {}, {{T::cancel, 2, 40, 40}, {T::cancel, 1, 15, 15}, {T::cancel, 7, 30, 30}}},
        {"touchStart", {point(1, 2), point(3, 4)}, {{T::begin, 3, 1, 2}, {T::begin, 1, 3, 4}}},
        {"touchEnd", {}, {{T::end, 3, 1, 2}, {T::end, 1, 3, 4}}},
    };
    // Declared outside the loop because the fingers down after one row are the starting point of
    // the next.
    Input::Touches touches;
    for (const auto& c : cases) {
        web->touches.clear();
        Json params = {{"type", c.type}, {"touchPoints", Json(c.points)}, {"modifiers", 10}};
        // An empty optional means the command was taken; a refused one returns the error text.
        EXPECT_EQ(Input::touch(app, touches, params), std::nullopt) << params.dump();
        EXPECT_EQ(touchesOf(web->touches), c.sent) << params.dump();
        for (const auto& e : web->touches) EXPECT_EQ(e.modifiers, 10u);
    }
    EXPECT_TRUE(touches.down.empty());
}

// Parameters are checked before anything is sent, so a bad point cannot leave half a command
// delivered. An id must be a whole number that fits in 32 bits, which rules out 1.5 and 1 << 40.
TEST_F(InputTest, TouchCommandsThatCannotBeTakenAreRefusedWithNothingSent) {
    const std::pair<Json, std::string> cases[] = {
        {{{"type", "touchDown"}, {"touchPoints", Json::array()}}, "Unexpected event type 'touchDown'"},
        {{{"touchPoints", Json::array()}}, "Unexpected event type ''"},
        {{{"type", "touchStart"}}, "Invalid parameters: touchPoints: array expected"},
        {{{"type", "touchStart"}, {"touchPoints", {{{"x", "1"}, {"y", 1}}}}},
         "Invalid parameters: touchPoints: objects with the numbers x and y expected"},
        {{{"type", "touchStart"}, {"touchPoints", {{{"y", 1}}}}},
         "Invalid parameters: touchPoints: objects with the numbers x and y expected"},
        {{{"type", "touchStart"}, {"touchPoints", {point(1, 1, 1), point(2, 2)}}},
         "All or none of the provided TouchPoints must supply ids."},
        {{{"type", "touchStart"}, {"touchPoints", {{{"x", 1}, {"y", 1}, {"id", 1.5}}}}},
         "Invalid parameters: touchPoints.id: int32 value expected"},
        {{{"type", "touchStart"}, {"touchPoints", {{{"x", 1}, {"y", 1}, {"id", 1LL << 40}}}}},
         "Invalid parameters: touchPoints.id: int32 value expected"},
        {{{"type", "touchStart"}, {"touchPoints", Json::array()}}, "TouchStart and TouchMove must have at least one touch point."},
        {{{"type", "touchMove"}, {"touchPoints", {point(1, 1)}}}, "Must send a TouchStart first to start a new touch."},
        {{{"type", "touchEnd"}, {"touchPoints", Json::array()}}, "Must send a TouchStart first to start a new touch."},
        {{{"type", "touchCancel"}, {"touchPoints", {point(1, 1)}}}, "TouchCancel must not have any touch points."},
    };
    // Shared by the rows, but each is refused and leaves it empty. The touchMove and touchEnd rows
    // rely on that: their error appears because no finger is down.
    Input::Touches touches;
    for (const auto& [params, error] : cases) EXPECT_EQ(Input::touch(app, touches, params), error) << params.dump();
    EXPECT_TRUE(web->touches.empty());

    // A view that cannot take touches refuses the first and keeps no finger down.
    web->touchable = false;
    Json start = {{"type", "touchStart"}, {"touchPoints", {point(1, 1)}}};
    EXPECT_EQ(Input::touch(app, touches, start), "Touch input is not available: the view is not shown on a display with a seat");
    // If the refused finger were remembered, the retry below would find it already down and send
    // no begin.
    EXPECT_TRUE(touches.down.empty());
    web->touchable = true;
    EXPECT_EQ(Input::touch(app, touches, start), std::nullopt);
    // The same command now succeeds as a fresh touch, and its finger gets native number 1.
    EXPECT_EQ(touchesOf(web->touches), (std::vector<Touch>{{NativeTouchEvent::begin, 1, 1, 1}}));
}
