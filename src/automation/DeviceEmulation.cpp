/*
 * Turns the parameters of device overrides into JSON the page can answer with, and that JSON into
 * script text. The two parsers share one contract: no value plus a filled `error` for malformed
 * input, a JSON null when nothing is to be emulated, an object otherwise. Callers must therefore
 * test the optional before looking at the JSON. The script builders take that JSON, null included,
 * and wrap it as the argument of a function called on the spot. No state is kept here; installing
 * and running the scripts is up to CDPSessions.
 */
#include "automation/DeviceEmulation.h"

#include <array>
#include <utility>

#include "scripts/automation/EmulatedAgent.js.h"
#include "scripts/automation/EmulatedOrientation.js.h"

namespace quorvane::emulation {

namespace {

// For example, a number in place of the first brand gives "Invalid parameters:
// userAgentMetadata.brands[0]: object expected".
std::string invalid(const std::string& member, const char* expected) {
    return "Invalid parameters: " + member + ": " + expected + " expected";
}

// A list of {brand, version} as the page's brands are; false (and `error`) for anything else.
bool brandsOf(const Json& list, const std::string& member, Json& out, std::string& error) {
    // On failure `out` keeps the entries read before the bad one, so the caller has to discard it.
    out = Json::array();
    if (!list.is_array()) return error = invalid(member, "array"), false;
    for (size_t i = 0; i < list.size(); ++i) {
        const Json& entry = list[i];
        std::string at = member + "[" + std::to_string(i) + "]";
        if (!entry.is_object()) return error = invalid(at, "object"), false;
        for (const char* key : {"brand", "version"}) {
            auto value = entry.find(key);
            if (value == entry.end() || !value->is_string()) return error = invalid(at + "." + key, "string value"), false;
        }
        // The loop above has proved both keys present, which indexing a const object requires.
        // Other members of the entry are dropped.
        out.push_back({{"brand", entry["brand"]}, {"version", entry["version"]}});
    }
    return true;
}

}  // namespace

std::optional<Json> orientationOf(const Json& params, std::string& error) {
    auto given = params.find("screenOrientation");
    // An optional holding null, not an empty one: deviceMetrics goes on with it and clears an
    // earlier orientation.
    if (given == params.end() || given->is_null()) return Json(nullptr);
    if (!given->is_object()) return error = invalid("screenOrientation", "object"), std::nullopt;
    static const std::array<std::pair<const char*, const char*>, 4> kTypes = {{
        {"portraitPrimary", "portrait-primary"},
        {"portraitSecondary", "portrait-secondary"},
        {"landscapePrimary", "landscape-primary"},
        {"landscapeSecondary", "landscape-secondary"},
    }};
    auto type = given->find("type");
    if (type == given->end() || !type->is_string()) return error = invalid("screenOrientation.type", "string value"), std::nullopt;
    auto angle = given->find("angle");
    // A number written with a fraction is refused, even 90.0.
    if (angle == given->end() || !angle->is_number_integer())
        return error = invalid("screenOrientation.angle", "integer value"), std::nullopt;
    const char* named = nullptr;
    for (const auto& [protocol, page] : kTypes)
        if (*type == protocol) named = page;
    if (!named) return error = "Invalid screen orientation type value", std::nullopt;
    // Read at 64 bits so that a huge angle fails the range check instead of being narrowed into
    // it. 0 and 359 pass; -1 and 360 do not.
    int64_t degrees = angle->get<int64_t>();
    if (degrees < 0 || degrees >= 360) return error = "Screen orientation angle must be non-negative, less than 360", std::nullopt;
    return Json{{"type", named}, {"angle", degrees}};
}

std::optional<Json> agentDataOf(const Json& params, std::string& error) {
    // The user agent must be a string even when no metadata comes with it.
    auto agent = params.find("userAgent");
    if (agent == params.end() || !agent->is_string()) return error = invalid("userAgent", "string value"), std::nullopt;
    auto given = params.find("userAgentMetadata");
    if (given == params.end() || given->is_null()) return Json(nullptr);
    const std::string base = "userAgentMetadata";
    if (!given->is_object()) return error = invalid(base, "object"), std::nullopt;
    // Checked after the return for absent metadata, so an empty user agent on its own is accepted.
    if (agent->get<std::string>().empty()) return error = "Empty userAgent invalid with userAgentMetadata provided", std::nullopt;
    const Json& meta = *given;
    Json data = {{"brands", Json::array()}, {"fullVersionList", Json::array()}, {"uaFullVersion", ""},
                 {"bitness", ""},           {"wow64", false},                   {"formFactors", Json::array()}};
    // These four have no defaults: a missing one refuses the whole override.
    for (const char* key : {"platform", "platformVersion", "architecture", "model"}) {
        auto value = meta.find(key);
        if (value == meta.end() || !value->is_string()) return error = invalid(base + "." + key, "string value"), std::nullopt;
        data[key] = *value;
    }
    auto mobile = meta.find("mobile");
    if (mobile == meta.end() || !mobile->is_boolean()) return error = invalid(base + ".mobile", "boolean value"), std::nullopt;
    data["mobile"] = *mobile;
    // The optional members: absent, the page answers them empty (the engine has no values of its own).
    for (const char* key : {"brands", "fullVersionList"}) {
        auto value = meta.find(key);
        // Fills the default array in place; a half-filled one is lost with `data` on failure. An
        // explicit null is refused here, unlike a null userAgentMetadata.
        if (value != meta.end() && !brandsOf(*value, base + "." + key, data[key], error)) return std::nullopt;
    }
    // Pairs of the client's key and the page's key: "fullVersion" is stored as "uaFullVersion".
    const std::pair<const char*, const char*> strings[] = {{"fullVersion", "uaFullVersion"}, {"bitness", "bitness"}};
    for (const auto& [key, into] : strings) {
        auto value = meta.find(key);
        if (value == meta.end()) continue;
        if (!value->is_string()) return error = invalid(base + "." + key, "string value"), std::nullopt;
        data[into] = *value;
    }
    if (auto wow64 = meta.find("wow64"); wow64 != meta.end()) {
        if (!wow64->is_boolean()) return error = invalid(base + ".wow64", "boolean value"), std::nullopt;
        data["wow64"] = *wow64;
    }
    if (auto factors = meta.find("formFactors"); factors != meta.end()) {
        if (!factors->is_array()) return error = invalid(base + ".formFactors", "array"), std::nullopt;
        for (const auto& factor : *factors) {
            if (!factor.is_string()) return error = invalid(base + ".formFactors", "array of strings"), std::nullopt;
            data["formFactors"].push_back(factor);
        }
    }
    return data;
}

namespace {

// Invalid UTF-8 is replaced rather than making dump throw, since client strings end up here.
std::string literal(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

}  // namespace

// With null and `announce` the text ends in ")(null, true);", which emulateOrientation runs in
// open documents to undo the override.
std::string orientationScript(const Json& orientation, bool announce) {
    return "(" + std::string(scripts::automation::EmulatedOrientation) + ")(" + literal(orientation) + ", " +
           (announce ? "true" : "false") + ");";
}

// The platform is an argument of its own because it can be overridden while the metadata is null.
std::string agentScript(const Json& agentData, const std::string& platform) {
    return "(" + std::string(scripts::automation::EmulatedAgent) + ")(" + literal(agentData) + ", " + jsString(platform) +
           ");";
}

}  // namespace quorvane::emulation
