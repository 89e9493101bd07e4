/*
 * Carries the page's theme to the window and the web view, and keeps it between runs. `apply` sets
 * the look now, `remember` stores it and `remembered` reads it back with checked values.
 * `describe` reports what the window and view actually show. Nothing is held here but the two
 * ground colours; the state lives in the objects passed in.
 */
#include "shell/WindowLook.h"

#include "platform/Defaults.h"
#include "platform/WebView.h"
#include "platform/Window.h"
#include "platform/Workspace.h"

namespace quorvane::WindowLook {

namespace {

// Gate runs have a key of their own, so they neither read nor overwrite the user's stored look.
const char* storeKey(bool gate) { return gate ? "gateLastAppearance" : "lastAppearance"; }

std::string lookName(const std::string& name) {
    return name == "dark" || name == "light" ? name : "?";
}

}  // namespace

const Color& darkGround() {
    // Built at the first call and kept until the program ends, so callers may hold the reference.
    static const Color color = Color::rgb255(10, 13, 16);
    return color;
}

const Color& lightGround() {
    static const Color color = Color::rgb255(214, 217, 221);
    return color;
}

bool systemIsDark(const Workspace& workspace) { return workspace.systemIsDark(); }

void apply(const std::string& theme, const std::string& pref, Window& window, WebView* web, const Workspace& workspace) {
    // Any theme other than "light" counts as dark.
    bool light = theme == "light";
    std::string look = light ? "light" : "dark";
    if (window.appearance() != look) window.setAppearance(look);

    const Color& ground = light ? lightGround() : darkGround();
    auto background = window.backgroundColor();
    if (!background || !(*background == ground)) window.setBackgroundColor(ground);

    if (!web) return;
    auto under = web->underPageColor();
    if (!under || !(*under == ground)) web->setUnderPageColor(ground);
    // With "system", the web view follows the desktop and not `theme`. On a dark desktop, theme
    // "light" with preference "system" gives a light window and a web view set to "dark". With any
    // other preference the view's own setting is removed.
    if (pref == "system") {
        std::string own = systemIsDark(workspace) ? "dark" : "light";
        if (web->appearance() != own) web->setAppearance(own);
    } else if (web->appearance()) {
        web->setAppearance(std::nullopt);
    }
}

void remember(const std::string& theme, const std::string& pref, bool gate, Defaults& defaults) {
    Json look = {{"theme", theme}, {"pref", pref}};
    const char* key = storeKey(gate);
    auto stored = defaults.get(key);
    if (stored && *stored == look) return;
    defaults.set(key, look);
}

PageLook remembered(bool gate, const Defaults& defaults, const Workspace& workspace) {
    // A missing entry reads as an empty object, so a first run takes the same fallbacks as a
    // damaged one.
    Json stored = defaults.get(storeKey(gate)).value_or(Json::object());
    auto text = [&](const char* name) -> std::string {
        if (!stored.is_object()) return "";
        auto it = stored.find(name);
        return it != stored.end() && it->is_string() ? it->get<std::string>() : "";
    };
    PageLook look;
    std::string pref = text("pref");
    look.pref = pref == "dark" || pref == "light" || pref == "system" ? pref : "dark";
    // The stored theme is passed over for "system", as the desktop may have changed since. A
    // stored "light" with "system" comes back as dark on a dark desktop.
    if (look.pref == "system") look.theme = systemIsDark(workspace) ? "dark" : "light";
    else look.theme = text("theme") == "light" ? "light" : "dark";
    return look;
}

// Reads the live objects and not the stored look; "?" stands for a missing web view or an
// appearance that is neither dark nor light.
Json describe(const Window& window, const WebView* web, const Workspace& workspace) {
    return {
        {"appearance", lookName(window.appearance())},
        {"background", colorString(window.backgroundColor())},
        {"underPage", web ? colorString(web->underPageColor()) : "?"},
        {"webAppearance", web ? lookName(web->effectiveAppearance()) : "?"},
        {"systemDark", systemIsDark(workspace)},
    };
}

}  // namespace quorvane::WindowLook
