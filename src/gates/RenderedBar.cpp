/*
 * Reads a rendered menu bar, held as nested JSON, by recursive descent, and carries the path so
 * far down through each submenu. Counting, lookup and comparison each have their own walk, but
 * build paths through the same helper, so their results name an item identically. Nothing is kept
 * between calls. Input that is not an array is treated as a bar with no entries.
 */
#include "gates/RenderedBar.h"

#include "platform/DesktopMenus.h"

namespace quorvane::renderedbar {

namespace {

const char* const kJoiner = " \u25B8 ";

std::string join(const std::string& prefix, const std::string& title) {
    return prefix.empty() ? title : prefix + kJoiner + title;
}

// A missing key and a value that is not a string both give "", so callers test for emptiness
// alone.
std::string text(const Json& entry, const char* key) {
    auto it = entry.find(key);
    return it != entry.end() && it->is_string() ? it->get<std::string>() : "";
}

// The pointer refers into `entry`, so it holds only while that JSON lives unchanged.
const Json* itemsOf(const Json& entry) {
    auto it = entry.find("items");
    return it != entry.end() && it->is_array() ? &*it : nullptr;
}

void walk(const Json& entries, const std::string& prefix, MenuGate::CommandTable& table) {
    for (const auto& entry : entries) {
        if (!entry.is_object()) continue;
        std::string path = join(prefix, text(entry, "title"));
        // An entry with an "items" array, even an empty one, counts as a submenu, and a command of
        // its own is not counted.
        if (const Json* items = itemsOf(entry)) {
            walk(*items, path, table);
        } else if (std::string command = text(entry, "command"); !command.empty()) {
            ++table.counts[command];
            // A repeated command keeps the path met last, while its count goes on rising.
            table.paths[command] = path;
        }
    }
}

std::optional<std::string> find(const Json& entries, const std::string& prefix, const std::string& command) {
    for (const auto& entry : entries) {
        if (!entry.is_object()) continue;
        std::string path = join(prefix, text(entry, "title"));
        if (const Json* items = itemsOf(entry))
            if (auto found = find(*items, path, command)) return found;
        // Unlike in walk(), a submenu entry's own command can match here, once its items have
        // failed to.
        if (text(entry, "command") == command) return path;
    }
    return std::nullopt;
}

void compare(const std::vector<MenuItem>& items, const Json& entries, const std::string& prefix,
             const std::function<std::string(const MenuItem&)>& keyLabel, std::vector<std::string>& out) {
    size_t next = 0;
    for (const auto& item : items) {
        if (item.separator || item.alternate || !shownOnThisDesktop(item)) continue;
        std::string path = join(prefix, item.title);
        // The rendered items of a menu come in the tree's order; the renderer may add its own.
        size_t at = next;
        while (at < entries.size() && !(entries[at].is_object() && text(entries[at], "title") == item.title)) ++at;
        // A miss leaves `next` in place, so later items can still match: with A, B, C against
        // rendered A, C, B is reported and C is found at index 1.
        if (at == entries.size()) {
            out.push_back(path + ": not shown");
            continue;
        }
        const Json& entry = entries[at];
        next = at + 1;
        if (item.hasSubmenu) {
            if (const Json* sub = itemsOf(entry)) compare(item.submenu, *sub, path, keyLabel, out);
            else out.push_back(path + ": no menu");
            continue;
        }
        std::string expected = keyLabel(item), shown = text(entry, "key");
        // A missing label reads as "none", as in "File ▸ Save: key none, not Ctrl+S".
        if (expected != shown)
            out.push_back(path + ": key " + (shown.empty() ? "none" : shown) + ", not " + (expected.empty() ? "none" : expected));
    }
}

}  // namespace

MenuGate::CommandTable commandTable(const Json& rendered) {
    MenuGate::CommandTable table;
    if (rendered.is_array()) walk(rendered, "", table);
    return table;
}

Json menuTitles(const Json& rendered) {
    Json titles = Json::array();
    if (rendered.is_array())
        for (const auto& entry : rendered)
            if (entry.is_object()) titles.push_back(text(entry, "title"));
    return titles;
}

std::optional<std::string> pathOf(const Json& rendered, const std::string& command) {
    if (!rendered.is_array()) return std::nullopt;
    return find(rendered, "", command);
}

std::vector<std::string> mismatches(const MenuItem& bar, const Json& rendered,
                                    const std::function<std::string(const MenuItem&)>& keyLabel) {
    std::vector<std::string> out;
    // With no rendered array, an empty list stands in, so each top-level item due to be shown is
    // reported instead of the result looking like a match.
    compare(arrangedForThisDesktop(bar).submenu, rendered.is_array() ? rendered : Json::array(), "", keyLabel, out);
    return out;
}

}  // namespace quorvane::renderedbar
