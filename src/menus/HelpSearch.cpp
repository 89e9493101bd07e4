/*
 * Answers the Help menu's search with commands found by the page, then titles them and points out
 * the one picked. searchForItems() passes through the dispatcher to search(), which asks the page,
 * remembers the help lines it returns and reports command names. localizedTitles() later joins a
 * name with its menu path and remembered line, so a line shows only after a search has delivered
 * it. Those lines are shared between threads and guarded by `lock`.
 */
#include "menus/HelpSearch.h"

#include <algorithm>

#include <glib.h>

#include "menus/CommandMenus.h"
#include "app/AppContext.h"

namespace quorvane {

namespace {

// Both branches yield records with a name and a line, so the reply is read one way; plain names
// from find() get an empty line.
const char* const kFindScript =
    "if (!window.quorvaneHost) return []; return quorvaneHost.findWords ? quorvaneHost.findWords(q, n) : "
    "quorvaneHost.find(q, n).map((name) => ({ name, line: '' }))";

std::string trimmed(const std::string& text) {
    const char* ws = " \t\n\r\f\v";
    size_t begin = text.find_first_not_of(ws);
    if (begin == std::string::npos) return "";
    size_t end = text.find_last_not_of(ws);
    return text.substr(begin, end - begin + 1);
}

std::string lower(const std::string& text) {
    // GLib returns a new string that must be freed here; unlike a bytewise tolower, it also lowers
    // letters outside ASCII.
    gchar* down = g_utf8_strdown(text.c_str(), gssize(text.size()));
    std::string out = down ? down : text;
    g_free(down);
    return out;
}

// The item's own title: the text after the path's last "▸".
std::string lastPart(const std::string& path) {
    static const std::string arrow = "\u25B8";
    size_t at = path.rfind(arrow);
    // "File ▸ New Window" gives "new window"; a path without an arrow is used whole.
    return lower(trimmed(at == std::string::npos ? path : path.substr(at + arrow.size())));
}

}  // namespace

HelpSearch::HelpSearch(AppContext* app_, CommandMenus& menus) : app(app_), menus_(menus) {}

HelpSearch::~HelpSearch() = default;

void HelpSearch::searchForItems(const std::string& text, int limit, std::function<void(std::vector<std::string>)> found) {
    if (!app) return found({});
    // The guard is taken before the hop and tested inside it, so `this` is not used once the
    // object is gone. Early exits still call `found` with an empty list, so the asker gets an
    // answer.
    auto alive = lifetime_.guard();
    app->platform().dispatch.async([this, alive, text, limit, found] {
        if (!alive) return found({});
        search(text, limit, found);
    });
}

void HelpSearch::search(const std::string& text, int limit, const std::function<void(std::vector<std::string>)>& found) {
    if (!app || !app->web()) return found({});
    if (trimmed(text).empty()) return found({});
    // A limit of 0 asks the page for 1 result, and 50 asks for 20.
    int n = std::clamp(limit, 1, 20);
    auto alive = lifetime_.guard();
    app->web()->callAsync(kFindScript, Json{{"q", text}, {"n", n}}, [this, alive, text, found](ScriptResult result) {
        // One record that is not an object rejects the whole reply before any line is stored,
        // while an object without a text name is merely skipped further down.
        if (!alive || result.failed() || !result.value || !result.value->is_array()) return found({});
        for (const auto& record : *result.value)
            if (!record.is_object()) return found({});

        std::vector<std::string> names;
        {
            // Held only while lines are stored. line() takes the same non-recursive mutex, so
            // calling `found` under it could deadlock if the callback asked for titles.
            std::lock_guard<std::mutex> hold(lock);
            for (const auto& record : *result.value) {
                auto name = record.find("name");
                if (name == record.end() || !name->is_string()) continue;
                names.push_back(name->get<std::string>());
                auto line = record.find("line");
                // An empty line does not erase one remembered from an earlier search.
                if (line != record.end() && line->is_string() && !line->get<std::string>().empty())
                    lines[names.back()] = line->get<std::string>();
            }
        }

        std::string query = lower(trimmed(text));
        auto table = menuPaths();
        std::vector<std::string> kept;
        for (const auto& name : names) {
            // A command whose menu item title matches already shows among the menu items.
            auto path = table.find(name);
            // The query "new" drops a command at "File ▸ New Window", but keeps one that matched
            // only through its help words or has no menu path.
            if (path != table.end() && lastPart(path->second).find(query) != std::string::npos) continue;
            kept.push_back(name);
        }
        found(std::move(kept));
    });
}

std::map<std::string, std::string> HelpSearch::menuPaths() {
    return menus_.paths();
}

std::vector<std::string> HelpSearch::localizedTitles(const std::string& item) { return localizedTitles(Json(item)); }

std::vector<std::string> HelpSearch::localizedTitles(const Json& item) {
    if (!item.is_string()) return {};
    std::string name = item.get<std::string>();
    auto table = menuPaths();
    std::string title = name;
    // Name "Zoom", path "View ▸ Zoom In" and line "Enlarges the page" give "Zoom — View ▸ Zoom In:
    // Enlarges the page"; a missing part is left out with its punctuation.
    if (auto path = table.find(name); path != table.end()) title += " \u2014 " + path->second;
    if (std::string l = line(name); !l.empty()) title += ": " + l;
    return {title};
}

std::string HelpSearch::line(const std::string& name) const {
    std::lock_guard<std::mutex> hold(lock);
    auto it = lines.find(name);
    return it == lines.end() ? "" : it->second;
}

void HelpSearch::performAction(const std::string& item) { performAction(Json(item)); }

void HelpSearch::performAction(const Json& item) {
    if (!item.is_string() || !app) return;
    std::string name = item.get<std::string>();
    // The request may come from any thread, so the window and web view work goes through the
    // dispatcher.
    app->platform().dispatch.async(lifetime_.bind([this, name] { showMe(name); }));
}

void HelpSearch::showMe(const std::string& name, const std::function<void(std::string)>& done) {
    if (!app) return;
    // Without a window or a page there is nothing to point at, and nothing to report to.
    if (!app->window() || !app->web()) return;
    app->window()->present();
    app->web()->focus();
    auto table = menuPaths();
    auto it = table.find(name);
    // A command without a menu item is still sent to the page, with an empty path.
    std::string path = it == table.end() ? "" : it->second;
    app->web()->callAsync("return quorvaneHost.ring(name, path)", Json{{"name", name}, {"path", path}},
                        [done](ScriptResult result) {
                            // `done` is optional; it receives the page's own text, "error" when
                            // the script failed, or "?" when the reply is not text.
                            if (!done) return;
                            if (result.failed()) return done("error");
                            if (result.value && result.value->is_string()) return done(result.value->get<std::string>());
                            done("?");
                        });
}

}  // namespace quorvane
