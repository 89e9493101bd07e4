/*
 * Turns the page's JSON menu description into a HostMenuModel, or into nothing when a part of it
 * has the wrong shape. The small readers check one key each and answer with a bool; the nested
 * decoders fill a local value and return nullopt at the first failure, so a half-filled one never
 * reaches the caller. fromPage goes by way of text: modelKey dumps the value and the byte overload
 * of decode parses that dump, so key and model come from the same bytes.
 */
#include "menus/HostMenuModel.h"

#include <cmath>

namespace quorvane {

namespace {

// A required key: present and not null.
const Json* required(const Json& object, const char* key) {
    // The pointer returned points into `object`, so it is good only while that object lives
    // unchanged.
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return nullptr;
    return &*it;
}

bool readString(const Json& object, const char* key, std::string& out) {
    const Json* v = required(object, key);
    if (!v || !v->is_string()) return false;
    out = v->get<std::string>();
    return true;
}

// Absent or null gives none; any other type than a string fails.
bool readOptionalString(const Json& object, const char* key, std::optional<std::string>& out) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) {
        out.reset();
        return true;
    }
    if (!it->is_string()) return false;
    out = it->get<std::string>();
    return true;
}

// A failure part way leaves the strings read so far in `out`; the callers drop the whole model
// then. An empty array is accepted.
bool readStrings(const Json& object, const char* key, std::vector<std::string>& out) {
    const Json* v = required(object, key);
    if (!v || !v->is_array()) return false;
    out.clear();
    for (const auto& e : *v) {
        if (!e.is_string()) return false;
        out.push_back(e.get<std::string>());
    }
    return true;
}

// A whole number within the signed 64-bit range; 1.5 and 1e30 are not.
bool readInt64(const Json& object, const char* key, int64_t& out) {
    const Json* v = required(object, key);
    if (!v) return false;
    // The library also calls unsigned values integers, so they are excluded here and range-checked
    // in the next branch.
    if (v->is_number_integer() && !v->is_number_unsigned()) {
        out = v->get<int64_t>();
        return true;
    }
    if (v->is_number_unsigned()) {
        uint64_t u = v->get<uint64_t>();
        // Checked before the cast: 9223372036854775807 passes, one more is refused instead of
        // turning negative.
        if (u > uint64_t(INT64_MAX)) return false;
        out = int64_t(u);
        return true;
    }
    if (v->is_number_float()) {
        // A whole number written as a float counts: 2.0 gives 2.
        double d = v->get<double>();
        // -2^63 is representable exactly; 2^63 is the first value out of range.
        if (!std::isfinite(d) || std::trunc(d) != d || d < -9223372036854775808.0 || d >= 9223372036854775808.0)
            return false;
        out = int64_t(d);
        return true;
    }
    return false;
}

}  // namespace

std::optional<HostMenuModel::Item> HostMenuModel::Item::decode(const Json& value) {
    if (!value.is_object()) return std::nullopt;
    Item item;
    if (!readString(value, "cmd", item.cmd) || !readString(value, "label", item.label) ||
        !readOptionalString(value, "tip", item.tip))
        return std::nullopt;
    return item;
}

std::optional<HostMenuModel::Menu> HostMenuModel::Menu::decode(const Json& value) {
    if (!value.is_object()) return std::nullopt;
    Menu menu;
    if (!readString(value, "title", menu.title)) return std::nullopt;
    const Json* sections = required(value, "sections");
    if (!sections || !sections->is_array()) return std::nullopt;
    for (const auto& section : *sections) {
        // Each section is a bare array of items. An empty one is kept, so section positions match
        // the page's.
        if (!section.is_array()) return std::nullopt;
        std::vector<Item> items;
        for (const auto& e : section) {
            auto item = Item::decode(e);
            if (!item) return std::nullopt;
            items.push_back(std::move(*item));
        }
        menu.sections.push_back(std::move(items));
    }
    return menu;
}

// Looks up only the keys it knows; others in the object are ignored here, though they still count
// in modelKey's text.
std::optional<HostMenuModel> HostMenuModel::decode(const Json& value) {
    if (!value.is_object()) return std::nullopt;
    HostMenuModel model;
    if (!readInt64(value, "version", model.version) || !readStrings(value, "order", model.order) ||
        !readStrings(value, "unplaced", model.unplaced) || !readOptionalString(value, "settings", model.settings))
        return std::nullopt;
    const Json* menus = required(value, "menus");
    if (!menus || !menus->is_array()) return std::nullopt;
    for (const auto& e : *menus) {
        auto menu = Menu::decode(e);
        if (!menu) return std::nullopt;
        model.menus.push_back(std::move(*menu));
    }
    return model;
}

std::optional<HostMenuModel> HostMenuModel::decode(const std::string& bytes) {
    auto value = parseJsonLimited(bytes);
    if (!value) return std::nullopt;
    return decode(*value);
}

std::optional<std::string> HostMenuModel::modelKey(const Json& value) {
    // nlohmann's objects are ordered by key, so a plain compact dump is the canonical text.
    try {
        // dump() throws when a string holds invalid UTF-8; that becomes "no key".
        return value.dump();
    } catch (const Json::exception&) {
        return std::nullopt;
    }
}

std::optional<HostMenuModel::Fetched> HostMenuModel::fromPage(const std::optional<Json>& value) {
    // An array gets past this test but is refused later by decode, which wants an object at the
    // top.
    if (!value || !(value->is_object() || value->is_array())) return std::nullopt;
    auto key = modelKey(*value);
    if (!key) return std::nullopt;
    auto model = decode(*key);
    if (!model) return std::nullopt;
    return Fetched{std::move(*key), std::move(*model)};
}

}  // namespace quorvane
