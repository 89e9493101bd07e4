#pragma once
#include <string>

#include "platform/Color.h"
#include "platform/Json.h"

namespace quorvane {

class Defaults;
class Window;
class WebView;
class Workspace;

// The look the page asked for: the theme it shows and the user's preference in it.
struct PageLook {
    std::string theme = "dark";
    std::string pref = "dark";

    bool operator==(const PageLook&) const = default;
};

// Keeps the window, the web view and the remembered choice in line with the page's theme.
// Every property is only written when it changes, so a repeated look causes no redraw.
namespace WindowLook {

const Color& darkGround();   // #0a0d10
const Color& lightGround();  // #d6d9dd

// `web` may be null (the launch applies the look before the web view exists).
void apply(const std::string& theme, const std::string& pref, Window& window, WebView* web, const Workspace& workspace);
// Stores {"theme", "pref"} under "gateLastAppearance" (gate runs) or "lastAppearance", unless
// the same dictionary is already there.
void remember(const std::string& theme, const std::string& pref, bool gate, Defaults& defaults);
// The stored look, with unknown values falling back to dark and "system" following the system.
PageLook remembered(bool gate, const Defaults& defaults, const Workspace& workspace);
bool systemIsDark(const Workspace& workspace);
// "appearance", "background", "underPage", "webAppearance", "systemDark".
Json describe(const Window& window, const WebView* web, const Workspace& workspace);

}  // namespace WindowLook

}  // namespace quorvane
