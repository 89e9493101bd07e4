// The DOM methods of a session. A node is named by a remote object or by a backend node id;
// backend ids stand for a place in the current document, so every world finds the same node.
#include "automation/CDPRemoteObjects.h"
#include "automation/CDPSessions.h"
#include "automation/Params.h"

namespace quorvane {

int64_t CDPSessions::nodeIdFor(const Json& path) {
    if (!path.is_array()) {
        // Detached: the id names nothing another world could find.
        nodes_[nextNode_] = {document_, Json(nullptr)};
        return nextNode_++;
    }
    std::string key = path.dump();
    if (auto it = nodeByPath_.find(key); it != nodeByPath_.end()) return it->second;
    nodes_[nextNode_] = {document_, path};
    nodeByPath_[key] = nextNode_;
    return nextNode_++;
}

bool CDPSessions::nodeOf(const Json& params, const Context*& c, Json& ref, std::string& error) {
    ensureContexts();
    if (params.contains("objectId")) {
        auto object = objectOf(params, error);
        if (!object) return false;
        c = object->first;
        ref = {{"id", object->second}};
        return true;
    }
    for (const char* key : {"backendNodeId", "nodeId"}) {
        auto it = params.find(key);
        if (it == params.end() || !it->is_number_integer()) continue;
        auto node = nodes_.find(it->get<int64_t>());
        if (node == nodes_.end() || node->second.document != document_ || !node->second.path.is_array()) {
            error = "No node with given id found";
            return false;
        }
        c = contextForWorld("");
        ref = {{"path", node->second.path}};
        return true;
    }
    error = "Either nodeId, backendNodeId or objectId must be specified";
    return false;
}

void CDPSessions::domOperation(CDPServer::WS& ws, int64_t id, const std::string& sid, const Json& params,
                               const std::string& op, Json args) {
    const Context* c = nullptr;
    Json ref;
    std::string error;
    if (!nodeOf(params, c, ref, error)) return fail(ws, id, sid, error);
    args["ref"] = ref;
    run(*c, op, std::move(args), later(ws, id, sid));
}

void CDPSessions::getDocument(CDPServer::WS& ws, int64_t id, const std::string& sid, const Json&) {
    describeNode(ws, id, sid, {{"backendNodeId", nodeIdFor(Json::array())}, {"root", true}});
}

void CDPSessions::describeNode(CDPServer::WS& ws, int64_t id, const std::string& sid, const Json& params) {
    const Context* c = nullptr;
    Json ref;
    std::string error;
    if (!nodeOf(params, c, ref, error)) return fail(ws, id, sid, error);
    Done done = later(ws, id, sid);
    bool root = params.value("root", false);
    std::weak_ptr<bool> alive = alive_;
    uint64_t document = document_;
    run(*c, "describe", {{"ref", ref}}, [this, alive, done, root, document](std::optional<Json> v, std::string error) {
        if (!alive.lock()) return;
        if (!v) return done(std::nullopt, error);
        if (document != document_) return done(std::nullopt, "the document changed");
        Json node = (*v)["node"];
        int64_t backend = nodeIdFor((*v)["path"]);
        node["backendNodeId"] = backend;
        node["nodeId"] = backend;
        if (node.value("nodeType", 0) == 9) node["frameId"] = "page1";
        done(Json{{root ? "root" : "node", node}}, "");
    });
}

void CDPSessions::resolveNode(CDPServer::WS& ws, int64_t id, const std::string& sid, const Json& params) {
    const Context* ignored = nullptr;
    Json ref;
    std::string error;
    if (params.contains("objectId") || !nodeOf(params, ignored, ref, error))
        return fail(ws, id, sid, error.empty() ? "Either nodeId or backendNodeId must be specified" : error);
    const Context* c = contextForWorld("");
    if (auto target = params.find("executionContextId"); target != params.end()) {
        c = target->is_number_integer() ? context(target->get<int64_t>()) : nullptr;
        if (!c) return fail(ws, id, sid, "Cannot find context with specified id");
    }
    run(*c, "resolve", {{"path", ref["path"]}, {"group", stringParam(params, "objectGroup")}}, later(ws, id, sid));
}

void CDPSessions::getBoxModel(CDPServer::WS& ws, int64_t id, const std::string& sid, const Json& params) {
    domOperation(ws, id, sid, params, "box", Json::object());
}

void CDPSessions::getContentQuads(CDPServer::WS& ws, int64_t id, const std::string& sid, const Json& params) {
    domOperation(ws, id, sid, params, "quads", Json::object());
}

void CDPSessions::scrollIntoView(CDPServer::WS& ws, int64_t id, const std::string& sid, const Json& params) {
    domOperation(ws, id, sid, params, "scroll", Json::object());
}

void CDPSessions::querySelector(CDPServer::WS& ws, int64_t id, const std::string& sid, const Json& params) {
    const Context* c = nullptr;
    Json ref;
    std::string error;
    if (!nodeOf(params, c, ref, error)) return fail(ws, id, sid, error);
    Done done = later(ws, id, sid);
    bool all = params.value("all", false);
    std::weak_ptr<bool> alive = alive_;
    uint64_t document = document_;
    run(*c, "query", {{"ref", ref}, {"selector", stringParam(params, "selector")}, {"all", all}},
        [this, alive, done, all, document](std::optional<Json> v, std::string error) {
            if (!alive.lock()) return;
            if (!v) return done(std::nullopt, error);
            if (document != document_) return done(std::nullopt, "the document changed");
            Json ids = Json::array();
            for (const auto& path : (*v)["paths"]) ids.push_back(nodeIdFor(path));
            if (all) return done(Json{{"nodeIds", ids}}, "");
            done(Json{{"nodeId", ids.empty() ? Json(0) : ids[0]}}, "");
        });
}

void CDPSessions::querySelectorAll(CDPServer::WS& ws, int64_t id, const std::string& sid, const Json& params) {
    Json withAll = params;
    withAll["all"] = true;
    querySelector(ws, id, sid, withAll);
}

}  // namespace quorvane
