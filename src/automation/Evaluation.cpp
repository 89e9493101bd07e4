/*
 * Builds the scripts that evaluate a client's expression in the page and turns what comes back
 * into a protocol answer. A direct script calls an evaluator already left in the document; if
 * evaluatorMissing sees that there is none, the wrapper body runs the expression and installs the
 * evaluator for next time. Both routes give the same shapes, so answer() can read either. The
 * member names written by the script (threw, text, type, json, description) are the ones read in
 * C++, and the two sides must change together.
 */
#include "automation/Evaluation.h"

namespace quorvane::evaluation {

namespace {

// The evaluator: indirect eval runs the expression in global scope. Every conversion that page
// objects can make throw (a getter, a toString, a revoked proxy) is guarded, so it always returns;
// with `wait` and a thenable it returns a promise of the same answer.
const char* const kEvaluator = R"JS(function (expr, wait) {
  const thrown = (e) => {
    let text, description;
    try { text = String(e !== null && e !== undefined && e.message !== undefined ? e.message : e); } catch (_) { text = "exception"; }
    // The engine's stack holds only frame locations: the error's own "Name: message" goes first.
    let reason, stack = "";
    try { reason = String(e); } catch (_) { reason = text; }
    try { if (e !== null && e !== undefined && typeof e.stack === "string") stack = e.stack; } catch (_) {}
    description = !stack || stack.includes(reason) ? stack || reason : reason + "\n" + stack;
    return { threw: true, text, description };
  };
  const described = (v) => {
    // Texts, booleans and finite numbers travel as themselves: no description or JSON text to make.
    // A lone surrogate cannot cross as UTF-8, so it becomes U+FFFD first.
    const t = v === null ? "object" : typeof v;
    if (t === "string") return typeof v.toWellFormed === "function" ? v.toWellFormed() : v;
    if (t === "boolean" || (t === "number" && v - v === 0)) return v;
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
  };
  let v;
  try {
    v = (0, eval)(expr);
    if (wait && v && typeof v.then === "function")
      return (async () => { try { return described(await v); } catch (e) { return thrown(e); } })();
  } catch (e) {
    return thrown(e);
  }
  return described(v);
})JS";

}  // namespace

// Runs the expression and leaves the evaluator on the page's global object under `name`
// (hidden, fixed), so that later evaluations in this document can call it directly.
const std::string& wrapper() {
    // The installation stands in its own try, so a page whose global object refuses the property
    // still gets its expression run. An evaluator already there is kept. The text is built once
    // and shared by reference.
    static const std::string body = std::string("const run = ") + kEvaluator + R"JS(;
try {
  const g = (0, eval)("this");
  if (typeof g[name] !== "function") Object.defineProperty(g, name, { value: run });
} catch (_) {}
return await run(expr, wait);)JS";
    return body;
}

std::string directScript(const std::string& name, const std::string& expression) {
    // `name` is pasted in as code and must be a plain identifier, while the expression travels as
    // a string literal. typeof does not throw on an undeclared name, so a new document yields the
    // install marker. Passing false means a promise is described, not awaited.
    return "(typeof " + name + " === \"function\" ? " + name + "(" + jsString(expression) +
           ", false) : { install: true })";
}

bool evaluatorMissing(const ScriptResult& outcome) {
    // The page's own {install: true} cannot be mistaken for the marker: the evaluator wraps
    // objects, so that value arrives as text inside "json" and has no "install" member at the top.
    if (outcome.error || !outcome.value || !outcome.value->is_object()) return false;
    auto install = outcome.value->find("install");
    return install != outcome.value->end() && install->is_boolean() && install->get<bool>();
}

namespace {

// A missing key and a value that is not a string both give the fallback, so a misshapen answer
// does not throw here.
std::string textMember(const Json& object, const char* key, const std::string& fallback) {
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : fallback;
}

}  // namespace

Json answer(const ScriptResult& outcome, bool byValue) {
    // The script call itself failed, so there is no description from the evaluator, and the one
    // error text fills both places.
    if (outcome.error) {
        const std::string& e = *outcome.error;
        return {{"result", {{"type", "undefined"}}}, {"exceptionDetails", {{"text", e}, {"exception", {{"description", e}}}}}};
    }
    if (!outcome.value) return {{"result", {{"type", "undefined"}}}};
    const Json& w = *outcome.value;
    // Strings, booleans and finite numbers come back bare from the evaluator, and their type is
    // read from the JSON value itself.
    if (w.is_string()) return {{"result", {{"type", "string"}, {"value", w}}}};
    if (w.is_boolean()) return {{"result", {{"type", "boolean"}, {"value", w}}}};
    if (w.is_number()) return {{"result", {{"type", "number"}, {"value", w}}}};
    if (!w.is_object()) return {{"result", {{"type", "undefined"}}}};

    auto threw = w.find("threw");
    // Tested before "type", because a thrown answer has no such member and would otherwise read as
    // undefined.
    if (threw != w.end() && threw->is_boolean() && threw->get<bool>()) {
        std::string d = textMember(w, "description", "");
        std::string t = textMember(w, "text", "");
        return {{"result", {{"type", "object"}, {"subtype", "error"}, {"description", d}}},
                {"exceptionDetails", {{"text", t}, {"exception", {{"description", d}}}}}};
    }

    std::string type = textMember(w, "type", "undefined");
    // Without byValue an object is only described. By value, {a: 1} arrives with json {"a":1} and
    // that parsed object becomes the value.
    if (!byValue && type == "object") {
        return {{"result", {{"type", "object"}, {"description", textMember(w, "description", "Object")}, {"objectId", "obj"}}}};
    }
    Json result = {{"type", type}};
    if (type != "undefined") {
        // The value was serialised in the page, so it is parsed here under a limit. Text that does
        // not parse gives null and keeps the type.
        auto value = parseJsonLimited(textMember(w, "json", "null"));
        result["value"] = value ? std::move(*value) : Json(nullptr);
    }
    return {{"result", result}};
}

}  // namespace quorvane::evaluation
