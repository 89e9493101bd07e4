#include "automation/Evaluation.h"

namespace quorvane::evaluation {

// Indirect eval runs the expression in global scope. Every conversion that page objects can
// make throw (a getter, a toString, a revoked proxy) is guarded, so the wrapper always returns.
const char* const kWrapper = R"JS(
let v;
try {
  v = (0, eval)(expr);
  if (wait && v && typeof v.then === "function") v = await v;
} catch (e) {
  let text, description;
  try { text = String(e !== null && e !== undefined && e.message !== undefined ? e.message : e); } catch (_) { text = "exception"; }
  try { description = String(e !== null && e !== undefined && e.stack ? e.stack : e); } catch (_) { description = text; }
  return { threw: true, text, description };
}
const t = v === null ? "object" : typeof v;
let json;
try {
  json = JSON.stringify(v === undefined ? null : v);
  if (json === undefined) json = "null";
} catch (_) {
  json = "null";
}
let description;
try {
  if (t === "object" && v !== null) description = (v.constructor && v.constructor.name) || "Object";
  else description = String(v);
} catch (_) {
  description = t;
}
return { threw: false, type: t, json, description };
)JS";

namespace {

std::string textMember(const Json& object, const char* key, const std::string& fallback) {
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : fallback;
}

}  // namespace

Json answer(const ScriptResult& outcome, bool byValue) {
    if (outcome.error) {
        const std::string& e = *outcome.error;
        return {{"result", {{"type", "undefined"}}}, {"exceptionDetails", {{"text", e}, {"exception", {{"description", e}}}}}};
    }
    if (!outcome.value || !outcome.value->is_object()) return {{"result", {{"type", "undefined"}}}};
    const Json& w = *outcome.value;

    auto threw = w.find("threw");
    if (threw != w.end() && threw->is_boolean() && threw->get<bool>()) {
        std::string d = textMember(w, "description", "");
        std::string t = textMember(w, "text", "");
        return {{"result", {{"type", "object"}, {"subtype", "error"}, {"description", d}}},
                {"exceptionDetails", {{"text", t}, {"exception", {{"description", d}}}}}};
    }

    std::string type = textMember(w, "type", "undefined");
    if (!byValue && type == "object") {
        return {{"result", {{"type", "object"}, {"description", textMember(w, "description", "Object")}, {"objectId", "obj"}}}};
    }
    Json result = {{"type", type}};
    if (type != "undefined") {
        auto value = parseJsonLimited(textMember(w, "json", "null"));
        result["value"] = value ? std::move(*value) : Json(nullptr);
    }
    return {{"result", result}};
}

}  // namespace quorvane::evaluation
