/*
 * Builds the script texts that install and call a runtime inside each page world, and reads what
 * comes back. worldScript or frameWorldScript puts the runtime in place, callScript runs one
 * operation on it, and answerOf parses the resulting text. Object ids are local to a world, so
 * qualify adds the context id on the way out, and contextOf and localId take it off again on the
 * way in.
 */
#include "automation/CDPRemoteObjects.h"
#include "scripts/automation/Binding.js.h"
#include "scripts/automation/ConsoleHook.js.h"
#include "scripts/automation/RemoteObjects.js.h"

#include <cstdlib>

namespace quorvane::remote {

ScriptResult answerOf(ScriptResult outcome) {
    if (outcome.error || !outcome.value || !outcome.value->is_string()) return outcome;
    auto parsed = parseJsonLimited(outcome.value->get_ref<const std::string&>());
    if (!parsed) return {std::nullopt, std::string("the page's answer could not be read")};
    outcome.value = std::move(parsed);
    return outcome;
}

// typeof does not throw on an undeclared name, so a world without the runtime gives the install
// text, itself JSON like every other answer.
std::string callScript(const std::string& name, const std::string& op, const Json& p, const std::string& code) {
    // The params go as their JSON text, which the runtime parses with what it took at its start:
    // as an object literal, a "__proto__" member would set a prototype rather than make a member.
    return "(typeof " + name + " === \"object\" && " + name + " !== null ? " + name + ".now(" + jsString(op) + ", " +
           jsString(p.dump(-1, ' ', false, Json::error_handler_t::replace)) + (code.empty() ? "" : ", " + code) +
           ") : \"{\\\"install\\\":true}\")";
}

std::string worldScript(const std::string& name, const std::string& secret, const std::string& handler,
                        const std::string& world) {
    return "\"use strict\";\nconst " + name + " = (" + std::string(scripts::automation::RemoteObjects) + ")(" +
           Json(secret).dump() + ", " + Json(handler).dump() + ", " + Json(world).dump() + ");\n(" +
           std::string(scripts::automation::ConsoleHook) + ")(" + name + ", " + Json(world).dump() + ");\n";
}

std::string frameWorldScript(const std::string& name, const std::string& secret, const std::string& world) {
    // A let, since the runtime can only be built once the poster is passed in; the arrow function
    // is the script's last expression and so its value.
    return "let " + name + ";\n(poster) => { " + name + " = (" + std::string(scripts::automation::RemoteObjects) + ")(" +
           Json(secret).dump() + ", \"\", " + Json(world).dump() + ", poster);\n(" +
           std::string(scripts::automation::ConsoleHook) + ")(" + name + ", " + Json(world).dump() + "); }";
}

std::string bindingScript(const std::string& name, const std::string& binding) {
    return "typeof " + name + " === \"object\" && (" + std::string(scripts::automation::Binding) + ")(" + name + ", " +
           Json(binding).dump() + ");";
}

void qualify(Json& value, int64_t contextId) {
    if (value.is_object()) {
        for (auto it = value.begin(); it != value.end(); ++it) {
            // For context 7, "12" becomes "7:12". A second pass would give "7:7:12", so an answer
            // goes through here once.
            if (it.key() == "objectId" && it->is_string())
                *it = std::to_string(contextId) + ":" + it->get<std::string>();
            else
                qualify(*it, contextId);
        }
    } else if (value.is_array()) {
        for (auto& item : value) qualify(item, contextId);
    }
}

std::string localId(const std::string& objectId, int64_t contextId) {
    // The colon belongs to the prefix, or context 1 would also claim "12:5".
    std::string prefix = std::to_string(contextId) + ":";
    return objectId.rfind(prefix, 0) == 0 ? objectId.substr(prefix.size()) : std::string();
}

int64_t contextOf(const std::string& objectId) {
    size_t colon = objectId.find(':');
    // Eighteen digits stay below 2^63, so the conversion cannot overflow.
    if (colon == 0 || colon == std::string::npos || colon > 18) return 0;
    for (size_t i = 0; i < colon; ++i)
        if (objectId[i] < '0' || objectId[i] > '9') return 0;
    // strtoll stops at the colon by itself.
    return std::strtoll(objectId.c_str(), nullptr, 10);
}

}  // namespace quorvane::remote
