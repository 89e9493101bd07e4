/*
 * Takes what the page reports: script messages go to the bridge, and state reports go to the menus
 * and then to the window's look. The look is kept in `pageLook`, applied if there is a window, and
 * stored for later.
 */
#include "hosting/Bridge.h"
#include "menus/CommandMenus.h"
#include "shell/AppDelegate.h"
#include "shell/WindowLook.h"

namespace quorvane {

void AppDelegate::scriptMessage(const Json& body, ReplyFn reply) { Bridge::handle(body, *this, std::move(reply)); }

void AppDelegate::pageState(const Json& state) {
    // The command menus take the report (and pass its identity on) before the look.
    menus().pageState(state);
    pageAppearance(state);
}

void AppDelegate::pageAppearance(const Json& state) {
    if (!state.is_object()) return;
    auto text = [&](const char* key) -> std::optional<std::string> {
        auto it = state.find(key);
        if (it == state.end() || !it->is_string()) return std::nullopt;
        return it->get<std::string>();
    };
    auto theme = text("appearance");
    // Without a valid theme the whole report leaves the look as it was.
    if (!theme || (*theme != "dark" && *theme != "light")) return;
    auto pref = text("appearancePref");
    // A missing or unknown preference takes the theme: {"appearance": "light"} alone gives light
    // and light.
    if (!pref || (*pref != "dark" && *pref != "light" && *pref != "system")) pref = theme;

    pageLook = {*theme, *pref};
    if (window_) WindowLook::apply(pageLook.theme, pageLook.pref, *window_, web_.get(), platform_.workspace);
    WindowLook::remember(pageLook.theme, pageLook.pref, isGateRun(), platform_.defaults);
}

Json AppDelegate::describeWindowLook() {
    if (!window_) return nullptr;
    return WindowLook::describe(*window_, web_.get(), platform_.workspace);
}

}  // namespace quorvane
