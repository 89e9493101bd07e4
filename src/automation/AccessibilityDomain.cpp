// The Accessibility domain in a session: queries of a subtree's accessibility tree by role and
// accessible name, as Puppeteer's ARIA selectors make them. The engine keeps its tree for the
// desktop's assistive technology only, so the tree is computed in the page, in a world of the
// app's own (AccessibilityQuery.js), and its nodes are named by backend node ids like the DOM's.
#include "automation/CDPSessions.h"
#include "automation/Params.h"
#include "automation/CDPRemoteObjects.h"
#include "scripts/automation/AccessibilityQuery.js.h"

namespace quorvane {

namespace {

// The world the query runs in: no page script reaches it, so none can change what it answers.
constexpr const char* kAccessibilityWorld = "quorvane-accessibility";

}  // namespace

const Domain<CDPSessions::Handler>& CDPSessions::accessibilityDomain() {
    static const Domain<Handler> methods = {
        {"Accessibility.enable", &CDPSessions::accept},
        {"Accessibility.disable", &CDPSessions::accept},
        {"Accessibility.queryAXTree", &CDPSessions::queryAXTree},
        {"Accessibility.getFullAXTree", &CDPSessions::wholeAXTree},
        {"Accessibility.getPartialAXTree", &CDPSessions::wholeAXTree},
    };
    return methods;
}

void CDPSessions::queryAXTree(CDPServer::WS& ws, int64_t id, const std::string& sid, const Json& params) {
    const Context* c = nullptr;
    Json ref;
    std::string error;
    if (!nodeOf(params, c, ref, error)) return fail(ws, id, sid, error);
    Json query = Json::object();
    for (const char* key : {"accessibleName", "role"}) {
        auto it = params.find(key);
        if (it == params.end()) continue;
        if (!it->is_string()) return fail(ws, id, sid, std::string("Invalid parameters: ") + key + ": string value expected");
        query[std::string(key) == "role" ? "role" : "name"] = *it;
    }
    Done done = later(ws, id, sid);
    auto alive = lifetime_.guard();
    uint64_t frame = c->frame, document = frame ? UINT64_MAX : document_;
    auto answer = [this, alive, done, frame, document](ScriptResult outcome) {
        if (!alive) return;
        if (outcome.error) return done(std::nullopt, *outcome.error);
        const Json* v = outcome.value && outcome.value->is_object() ? &*outcome.value : nullptr;
        if (v && v->contains("error") && (*v)["error"].is_string()) return done(std::nullopt, (*v)["error"].get<std::string>());
        if (!v || !v->contains("nodes") || !(*v)["nodes"].is_array() || (frame == 0 && document != document_) ||
            (frame && !child(frame)))
            return done(std::nullopt, "Execution context was destroyed.");
        Json nodes = Json::array();
        for (const auto& n : (*v)["nodes"]) {
            if (!n.is_object() || !n.contains("path")) continue;
            int64_t backend = nodeIdFor(n["path"], frame);
            nodes.push_back({{"nodeId", std::to_string(backend)},
                             {"ignored", false},
                             {"role", {{"type", "role"}, {"value", n.value("role", "")}}},
                             {"name", {{"type", "computedString"}, {"value", n.value("name", "")}}},
                             {"properties", Json::array()},
                             {"backendDOMNodeId", backend},
                             {"frameId", frameIdOf(frame)}});
        }
        done(Json{{"nodes", std::move(nodes)}}, "");
    };
    auto ask = [this, frame, query, answer](const Json& path) {
        Json args = query;
        args["path"] = path;
        call(frame, kAccessibilityWorld, "accessible", args, answer, std::string(scripts::automation::AccessibilityQuery));
    };
    if (ref.contains("path")) return ask(ref["path"]);
    // A remote object is found again by its place, from the world it belongs to.
    run(*c, "describe", {{"ref", ref}}, [alive, done, ask](std::optional<Json> v, std::string error) {
        if (!alive) return;
        if (!v) return done(std::nullopt, std::move(error));
        if (!(*v)["path"].is_array()) return done(std::nullopt, "Node is detached from document");
        ask((*v)["path"]);
    });
}

void CDPSessions::wholeAXTree(CDPServer::WS& ws, int64_t id, const std::string& sid, const Json&) {
    fail(ws, id, sid, "The whole accessibility tree is not available here: query it with Accessibility.queryAXTree");
}

}  // namespace quorvane
