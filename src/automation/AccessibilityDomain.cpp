// The Accessibility domain in a session: a subtree's accessibility tree, whole or queried by role
// and accessible name (as Puppeteer's ARIA selectors and its snapshots ask for it). The engine
// keeps its tree for the desktop's assistive technology only, so the tree is computed in the page,
// in a world of the app's own (AccessibilityTree.js), and its nodes are named by backend node ids
// like the DOM's.
#include "automation/CDPSessions.h"
#include "automation/Params.h"
#include "automation/CDPRemoteObjects.h"
#include "scripts/automation/AccessibilityTree.js.h"

namespace quorvane {

namespace {

// The world the tree is computed in: no page script reaches it, so none can change what it says.
constexpr const char* kAccessibilityWorld = "quorvane-accessibility";

}  // namespace

const Domain<CDPSessions::Handler>& CDPSessions::accessibilityDomain() {
    static const Domain<Handler> methods = {
        {"Accessibility.enable", &CDPSessions::accept},
        {"Accessibility.disable", &CDPSessions::accept},
        {"Accessibility.queryAXTree", &CDPSessions::queryAXTree},
        {"Accessibility.getFullAXTree", &CDPSessions::fullAXTree},
        {"Accessibility.getPartialAXTree", &CDPSessions::partialAXTree},
    };
    return methods;
}

void CDPSessions::accessibility(uint64_t frame, const Json& path, Json query, Done done) {
    auto alive = lifetime_.guard();
    uint64_t document = frame ? UINT64_MAX : document_;
    auto answer = [this, alive, done, frame, document](ScriptResult outcome) {
        if (!alive) return;
        if (outcome.error) return done(std::nullopt, *outcome.error);
        const Json* v = outcome.value && outcome.value->is_object() ? &*outcome.value : nullptr;
        if (v && v->contains("error") && (*v)["error"].is_string()) return done(std::nullopt, (*v)["error"].get<std::string>());
        if (!v || !v->contains("nodes") || !(*v)["nodes"].is_array() || (frame == 0 && document != document_) ||
            (frame && !child(frame)))
            return done(std::nullopt, "Execution context was destroyed.");
        const Json& found = (*v)["nodes"];
        // Nodes of the document go by their backend ids; the tree's own (text boxes, inner
        // blocks) by their place in this answer.
        std::vector<std::string> ids;
        std::vector<int64_t> backends;
        for (size_t i = 0; i < found.size(); ++i) {
            const Json& n = found[i];
            int64_t backend = n.is_object() && n.contains("path") && n["path"].is_array() ? nodeIdFor(n["path"], frame) : 0;
            backends.push_back(backend);
            ids.push_back(backend ? std::to_string(backend) : "t" + std::to_string(i));
        }
        auto childrenOf = [&found](size_t i) {
            std::vector<size_t> out;
            if (!found[i].is_object()) return out;
            if (auto kids = found[i].find("children"); kids != found[i].end() && kids->is_array())
                for (const auto& k : *kids)
                    if (k.is_number_unsigned() && k.get<size_t>() < found.size()) out.push_back(k.get<size_t>());
            return out;
        };
        std::vector<std::string> parents(found.size());
        for (size_t i = 0; i < found.size(); ++i)
            for (size_t k : childrenOf(i)) parents[k] = ids[i];
        Json nodes = Json::array();
        for (size_t i = 0; i < found.size(); ++i) {
            const Json& n = found[i];
            if (!n.is_object()) continue;
            Json node = {{"nodeId", ids[i]},
                         {"ignored", n.value("ignored", false)},
                         {"role", {{"type", "role"}, {"value", n.value("role", "")}}},
                         {"name", {{"type", "computedString"}, {"value", n.value("name", "")}}},
                         {"properties", Json::array()},
                         {"frameId", frameIdOf(frame)}};
            if (backends[i]) node["backendDOMNodeId"] = backends[i];
            if (node["ignored"].get<bool>()) node["ignoredReasons"] = Json::array();
            if (n.contains("value") && (n["value"].is_string() || n["value"].is_number()))
                node["value"] = {{"type", n["value"].is_number() ? "number" : "string"}, {"value", n["value"]}};
            if (n.contains("description") && n["description"].is_string())
                node["description"] = {{"type", "computedString"}, {"value", n["description"]}};
            for (const auto& s : n.value("states", Json::array()))
                if (s.is_array() && s.size() == 3 && s[0].is_string() && s[1].is_string())
                    node["properties"].push_back({{"name", s[0]}, {"value", {{"type", s[1]}, {"value", s[2]}}}});
            if (n.contains("children")) {
                Json childIds = Json::array();
                for (size_t k : childrenOf(i)) childIds.push_back(ids[k]);
                node["childIds"] = std::move(childIds);
            }
            if (!parents[i].empty()) node["parentId"] = parents[i];
            nodes.push_back(std::move(node));
        }
        done(Json{{"nodes", std::move(nodes)}}, "");
    };
    query["path"] = path;
    call(frame, kAccessibilityWorld, "accessible", query, answer, std::string(scripts::automation::AccessibilityTree));
}

void CDPSessions::accessibilityOfNode(CDPServer::WS& ws, int64_t id, const std::string& sid, const Json& params, Json query) {
    const Context* c = nullptr;
    Json ref;
    std::string error;
    if (!nodeOf(params, c, ref, error)) return fail(ws, id, sid, error);
    Done done = later(ws, id, sid);
    uint64_t frame = c->frame;
    if (ref.contains("path")) return accessibility(frame, ref["path"], std::move(query), done);
    // A remote object is found again by its place, from the world it belongs to.
    auto alive = lifetime_.guard();
    run(*c, "describe", {{"ref", ref}}, [this, alive, done, frame, query](std::optional<Json> v, std::string error) {
        if (!alive) return;
        if (!v) return done(std::nullopt, std::move(error));
        if (!(*v)["path"].is_array()) return done(std::nullopt, "Node is detached from document");
        accessibility(frame, (*v)["path"], query, done);
    });
}

void CDPSessions::queryAXTree(CDPServer::WS& ws, int64_t id, const std::string& sid, const Json& params) {
    Json query = Json::object();
    for (const char* key : {"accessibleName", "role"}) {
        auto it = params.find(key);
        if (it == params.end()) continue;
        if (!it->is_string()) return fail(ws, id, sid, std::string("Invalid parameters: ") + key + ": string value expected");
        query[std::string(key) == "role" ? "role" : "name"] = *it;
    }
    accessibilityOfNode(ws, id, sid, params, std::move(query));
}

// The subtree of one node (a browser also lists its ancestors; the clients read the node's own).
void CDPSessions::partialAXTree(CDPServer::WS& ws, int64_t id, const std::string& sid, const Json& params) {
    accessibilityOfNode(ws, id, sid, params, {{"tree", true}});
}

void CDPSessions::fullAXTree(CDPServer::WS& ws, int64_t id, const std::string& sid, const Json& params) {
    auto frame = engineFrame(stringParam(params, "frameId", kFrame));
    if (!frame) return fail(ws, id, sid, "Frame with the given frameId is not found.");
    ensureContexts();
    accessibility(*frame, Json::array(), {{"tree", true}}, later(ws, id, sid));
}

}  // namespace quorvane
