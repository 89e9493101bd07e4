/*
 * Answers one menu request of a gate script: it picks a branch by the word under "do" and leaves
 * the work to the window's gate functions or the command menus. A reply carries either a value or
 * an error text. Outside a gate run, or without a window, the error is the same "unknown op" that
 * GateRun::call gives for an operation it does not know.
 */
#include "gates/GateMenus.h"

#include "menus/CommandMenus.h"
#include "app/AppContext.h"

namespace quorvane {

void gateMenus(const Json& arg, AppContext& app, CommandMenus& menus, ReplyFn reply) {
    auto fail = [&reply](const char* why) { reply({std::nullopt, std::string(why)}); };
    Window* window = app.window();
    if (!app.isGateRun() || !window) return fail("unknown op");
    if (!arg.is_object() || !arg.contains("do") || !arg["do"].is_string()) return fail("bad gate request");
    const std::string what = arg["do"].get<std::string>();
    auto text = [&arg](const char* key) -> std::optional<std::string> {
        auto it = arg.find(key);
        if (it == arg.end() || !it->is_string()) return std::nullopt;
        return it->get<std::string>();
    };
    if (what == "bar") {
        Json paths = Json::object();
        for (const auto& [name, path] : menus.paths()) paths[name] = path;
        return reply({Json{{"rendered", window->gateMenuBar()}, {"built", menus.model.has_value()}, {"paths", paths}},
                      std::nullopt});
    }
    if (what == "choose") {
        auto path = text("path");
        if (!path) return fail("no path");
        return reply({Json(window->gateChooseMenuItem(*path)), std::nullopt});
    }
    if (what == "help") {
        auto query = text("text");
        if (!query) return fail("no text");
        // The rows may come after this function has returned, so the callback keeps its own copy
        // of reply; fail only refers to the parameter and must not be used there.
        return window->gateHelpSearch(*query, [reply](Json rows) { reply({std::move(rows), std::nullopt}); });
    }
    if (what == "popups") return reply({window->gatePopups(), std::nullopt});
    if (what == "helpChoose") {
        auto it = arg.find("index");
        if (it == arg.end() || !it->is_number_unsigned()) return fail("no index");
        return reply({Json(window->gateHelpChoose(it->get<size_t>())), std::nullopt});
    }
    fail("bad gate request");
}

}  // namespace quorvane
