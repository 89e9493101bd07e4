// The DOM domain. On the page socket, a small model that fills file inputs: a node is the
// selector it was found with. In a session a node is named by a remote object or by a backend
// node id; backend ids stand for a place in the current document, so every world finds the same
// node.
#include <glib.h>

#include <utility>

#include "automation/Base64Text.h"
#include "automation/CDPRemoteObjects.h"
#include "automation/CDPSessions.h"
#include "automation/Params.h"
#include "platform/Files.h"
#include "scripts/automation/FileInput.js.h"
#include "scripts/automation/FilesChosen.js.h"
#include "app/AppContext.h"

namespace quorvane {

namespace {

// The whole file in standard Base64; empty when it is not a regular file that can be read.
std::string fileBase64(const std::string& path) {
    // An empty file and one that cannot be read give the same result; the callers below still list
    // either one under its base name.
    auto contents = readWholeFile(path);
    if (!contents) return "";
    return base64(*contents);
}

// GLib hands back a newly allocated string, so it is copied and freed here. "/tmp/a/report.pdf"
// gives "report.pdf"; a trailing slash is ignored, and an empty path gives ".".
std::string baseName(const std::string& path) {
    gchar* name = g_path_get_basename(path.c_str());
    std::string out = name;
    g_free(name);
    return out;
}

}  // namespace

const Domain<CDPServer::Handler>& CDPServer::domDomain() {
    // Built on the first call and kept. The entries are member pointers, so one table serves
    // whichever server object the handler is called on.
    static const Domain<Handler> methods = {
        {"DOM.enable", &CDPServer::enable},
        {"DOM.getDocument", &CDPServer::domGetDocument},
        {"DOM.querySelector", &CDPServer::domQuerySelector},
        {"DOM.setFileInputFiles", &CDPServer::setFileInputFiles},
    };
    return methods;
}

const Domain<CDPSessions::Handler>& CDPSessions::domDomain() {
    static const Domain<Handler> methods = {
        {"DOM.enable", &CDPSessions::enable},
        {"DOM.getDocument", &CDPSessions::getDocument},
        {"DOM.describeNode", &CDPSessions::describeNode},
        {"DOM.resolveNode", &CDPSessions::resolveNode},
        {"DOM.getBoxModel", &CDPSessions::getBoxModel},
        {"DOM.getContentQuads", &CDPSessions::getContentQuads},
        {"DOM.scrollIntoViewIfNeeded", &CDPSessions::scrollIntoView},
        {"DOM.querySelector", &CDPSessions::querySelector},
        {"DOM.querySelectorAll", &CDPSessions::querySelectorAll},
        {"DOM.setFileInputFiles", &CDPSessions::setFileInputFiles},
        {"DOM.getFrameOwner", &CDPSessions::getFrameOwner},
    };
    return methods;
}

// --- page socket ----------------------------------------------------------------------------

void CDPServer::domGetDocument(WS& ws, int64_t id, const Json&) {
    // The document has the fixed id 1, which is why the ids of queried nodes start at 2.
    reply(ws, id, {{"root", {{"nodeId", 1}, {"backendNodeId", 1}, {"nodeName", "#document"}}}});
}

// Stores the selector without asking the page whether it matches anything. The id is the new size
// plus one: the first query answers 2, the second 3. setFileInputFiles takes 2 off again to get
// the index, so both must change together.
void CDPServer::domQuerySelector(WS& ws, int64_t id, const Json& params) {
    nodes.push_back(stringParam(params, "selector"));
    reply(ws, id, {{"nodeId", static_cast<int64_t>(nodes.size()) + 1}});
}

void CDPServer::setFileInputFiles(WS& ws, int64_t id, const Json& params) {
    auto node = params.find("nodeId");
    // A missing or non-integer id becomes 0, which gives index -2 and fails the range check below;
    // so does the document's id 1, with index -1.
    int64_t nodeId = node != params.end() && node->is_number_integer() ? node->get<int64_t>() : 0;
    int64_t index = nodeId - 2;
    if (index < 0 || index >= static_cast<int64_t>(nodes.size())) return fail(ws, id, "no node");
    auto files = params.find("files");
    if (files == params.end() || !files->is_array()) return fail(ws, id, "no node");
    // Each entry is checked before a file is read, so a bad list fails as a whole and get_ref
    // below meets strings only.
    for (const auto& path : *files)
        if (!path.is_string()) return fail(ws, id, "no node");
    Json list = Json::array();
    for (const auto& path : *files) {
        const auto& p = path.get_ref<const std::string&>();
        list.push_back(Json::array({fileBase64(p), baseName(p)}));
    }
    if (!app_.web()) return;
    // Copied out, because a later query may grow nodes and move its strings before the callback
    // runs.
    std::string selector = nodes[static_cast<size_t>(index)];
    replyLater(ws, id, [this, selector, list](const std::function<void(Json)>& done) {
        app_.web()->callAsync("return await (" + std::string(scripts::automation::FileInput) + ")(sel, list);", {{"sel", selector}, {"list", list}},
                            [done](const ScriptResult&) { done(Json::object()); });
    });
}

// --- session --------------------------------------------------------------------------------

bool CDPSessions::ownerRef(const Json& ref) {
    // Tells a reference of the form {"owner": n}, n above 0, from a path, which is an array. The
    // order of the tests matters: reading a missing key of a const Json is undefined, so contains
    // comes first.
    return ref.is_object() && ref.contains("owner") && ref["owner"].is_number_integer() && ref["owner"].get<int64_t>() > 0;
}

// Gives the id for a place in a frame's current document, with frame 0 as the main frame. Asking
// again for the same place returns the same id, so repeated queries and descriptions agree. The
// document number is stored with the node, and nodeOf uses it to refuse ids from an earlier
// document.
int64_t CDPSessions::nodeIdFor(const Json& path, uint64_t frame) {
    const ChildFrame* in = frame ? child(frame) : nullptr;
    uint64_t document = in ? in->document : document_;
    if ((!path.is_array() && !ownerRef(path)) || (frame && !in)) {
        // Detached: the id names nothing another world could find.
        nodes_[nextNode_] = {document, Json(nullptr), frame, Json()};
        return nextNode_++;
    }
    // Path [1,0] is keyed "[1,0]" in the main frame and "7\n[1,0]" in frame 7, so equal paths in
    // different frames stay apart. The key holds no document number: entries must go when their
    // document does, or a new node would get an id that nodeOf refuses.
    std::string key = frame ? std::to_string(frame) + "\n" + path.dump() : path.dump();
    if (auto it = nodeByPath_.find(key); it != nodeByPath_.end()) return it->second;
    nodes_[nextNode_] = {document, path, frame, Json()};
    nodeByPath_[key] = nextNode_;
    return nextNode_++;
}

// Makes an id for a main-frame node that only a remote object names. It is not entered in
// nodeByPath_, so two calls for one object give two ids; describeNode therefore reuses an id that
// is already held.
int64_t CDPSessions::nodeIdForObject(const Json& object) {
    nodes_[nextNode_] = {document_, Json(nullptr), 0, object};
    return nextNode_++;
}

// Finds the remote object stored for an id, or null when the node has none. The first integer id
// decides, backendNodeId before nodeId, as in nodeOf. It does not compare documents, so callers
// run nodeOf first. The pointer leads into nodes_ and holds only while that entry stays.
const Json* CDPSessions::heldObject(const Json& params) const {
    for (const char* key : {"backendNodeId", "nodeId"}) {
        auto it = params.find(key);
        if (it == params.end() || !it->is_number_integer()) continue;
        auto node = nodes_.find(it->get<int64_t>());
        return node != nodes_.end() && node->second.object.is_object() ? &node->second.object : nullptr;
    }
    return nullptr;
}

// Turns the parameters into the context to run in and a reference the scripts understand: {"id"}
// for a remote object, {"owner"} for a frame's owner, {"path"} for a place in the document. An
// objectId wins over node ids. On false, error is the text for the client.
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
        const ChildFrame* in = node != nodes_.end() && node->second.frame ? child(node->second.frame) : nullptr;
        uint64_t document = in ? in->document : document_;
        // The node must belong to the document its frame shows now: one stored under document 3 is
        // refused once the number is 4. The assignment to c comes last, so the frame's unnamed
        // world is looked up only for a node that is still current.
        if (node == nodes_.end() || node->second.document != document || !(c = contextIn(node->second.frame, ""))) {
            error = "No node with given id found";
            return false;
        }
        // Tested before the array check, since an owner reference is no array and would otherwise
        // be reported as detached.
        if (ownerRef(node->second.path)) {
            ref = node->second.path;
            return true;
        }
        // Out of the document, a node has no path by which another world could find it; the
        // page world may hold it.
        if (node->second.object.is_object()) return nodeOf({{"objectId", node->second.object["objectId"]}}, c, ref, error);
        if (!node->second.path.is_array()) {
            error = "Node is detached from document";
            return false;
        }
        ref = {{"path", node->second.path}};
        return true;
    }
    error = "Either nodeId, backendNodeId or objectId must be specified";
    return false;
}

// The common route for operations whose script answer is the reply as it stands. A node that
// cannot be found is answered at once through fail; later is asked for only when an operation will
// really run.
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
    // The empty path stands for the document itself. The root flag makes describeNode name its
    // result "root" instead of "node".
    describeNode(ws, id, sid, {{"backendNodeId", nodeIdFor(Json::array())}, {"root", true}});
}

void CDPSessions::describeNode(CDPServer::WS& ws, int64_t id, const std::string& sid, const Json& params) {
    const Context* c = nullptr;
    Json ref;
    std::string error;
    if (!nodeOf(params, c, ref, error)) return fail(ws, id, sid, error);
    Done done = later(ws, id, sid);
    bool root = params.value("root", false);
    auto alive = lifetime_.guard();
    uint64_t document = document_;
    // Copied, with the document number, because the answer arrives later, when the context behind
    // the pointer may be gone.
    Context in = *c;
    // A node outside the document keeps the id it has, or gets one by its remote object, which
    // can be handed to other worlds.
    std::optional<int64_t> held;
    if (heldObject(params)) held = integerParam(params, "backendNodeId").value_or(integerParam(params, "nodeId").value_or(0));
    std::string object = stringParam(params, "objectId");
    run(in, "describe", {{"ref", ref}}, [this, alive, done, root, document, in, held, object](std::optional<Json> v, std::string error) {
        if (!alive) return;
        if (!v) return done(std::nullopt, std::move(error));
        // The path was found in the document that was current when asked. After a navigation,
        // nodeIdFor would file it under the new document's number, and it could name another node
        // there.
        if (in.frame == 0 && document != document_) return done(std::nullopt, "the document changed");
        Json node = (*v)["node"];
        bool outside = !(*v)["path"].is_array() && in.frame == 0;
        // Three cases: a node with a stored object keeps the id it was asked by; a main-frame node
        // without a path but with an objectId gets a new id for that object; the rest go by path,
        // where a missing path yields an id that nodeOf reports as detached.
        int64_t backend = held ? *held
                          : outside && !object.empty()
                              ? nodeIdForObject({{"type", "object"}, {"subtype", "node"}, {"objectId", object}})
                              : nodeIdFor((*v)["path"], in.frame);
        // Both ids are the same number, so a client may send back either one.
        node["backendNodeId"] = backend;
        node["nodeId"] = backend;
        // Node type 9 is a document in the DOM standard; only such a node names its frame.
        if (node.value("nodeType", 0) == 9) node["frameId"] = frameIdOf(in.frame);
        describeOwned(in, std::move(node), (*v)["path"], [done, root](Json described) {
            done(Json{{root ? "root" : "node", std::move(described)}}, "");
        });
    });
}

// Turns a node id into a remote object, in the context the node was found in or in the one given
// by executionContextId. An objectId is refused, and as nodeOf is then not run, error is empty and
// the fixed message is used.
void CDPSessions::resolveNode(CDPServer::WS& ws, int64_t id, const std::string& sid, const Json& params) {
    const Context* ignored = nullptr;
    Json ref;
    std::string error;
    if (params.contains("objectId") || !nodeOf(params, ignored, ref, error))
        return fail(ws, id, sid, error.empty() ? "Either nodeId or backendNodeId must be specified" : error);
    const Context* c = ignored;
    if (auto target = params.find("executionContextId"); target != params.end()) {
        c = target->is_number_integer() ? context(target->get<int64_t>()) : nullptr;
        if (!c) return fail(ws, id, sid, "Cannot find context with specified id");
    }
    if (const Json* held = heldObject(params)) {
        // In its own context the stored object is the answer already; another context needs its
        // own handle, which handOver makes.
        if (c == ignored) return reply(ws, id, sid, {{"object", *held}});
        return handOver(*held, *c, stringParam(params, "objectGroup"), later(ws, id, sid));
    }
    Json args = {{"group", stringParam(params, "objectGroup")}};
    if (!ownerRef(ref)) {
        // A path means the same in each world of the frame, so the target world simply walks it to
        // its own handle.
        args["path"] = ref["path"];
        return run(*c, "resolve", std::move(args), later(ws, id, sid));
    }
    // No path reaches it: the frame model hands the element to the runtime, in any world but
    // the main frame's own named ones, which only the view reaches.
    WebView* web = server_.webView();
    if (!web) return fail(ws, id, sid, "the page is gone");
    if (c->frame == 0 && !c->world.empty())
        return fail(ws, id, sid, "The frame's owner is in a closed shadow root, which this world cannot reach");
    Settle finish = answering(*c, later(ws, id, sid));
    // The element is passed in as the function's argument, so the resolve script receives it
    // directly and args carries no path.
    web->callWithFrameOwner(c->frame, c->world, ref["owner"].get<uint64_t>(),
                            "(element) => " + remote::callScript(tableName_, "resolve", args, "element"),
                            [finish](ScriptResult outcome) { finish(remote::answerOf(std::move(outcome))); });
}

// Moves a node between two worlds that share the DOM but not their script values. The target world
// listens for an event, the source world sends it with the node as relatedTarget, and the target
// world then takes the node from its listener. The calls are nested because each needs the one
// before it to have finished.
void CDPSessions::handOver(const Json& object, const Context& to, const std::string& group, Done done) {
    std::string error;
    auto held = objectOf(object, error);
    if (!held) return done(std::nullopt, error);
    // A name no page script can know beforehand.
    std::string name = jsString("quorvane-handover-" + randomHex());
    // Returns a getter rather than the node, as nothing has arrived yet. The once option removes
    // the listener after the first event.
    std::string listen = "(() => { let got = null; document.addEventListener(" + name +
                         ", (e) => { got = e.relatedTarget; }, { capture: true, once: true }); return () => got; }\n), []";
    std::string send = "(function () { document.dispatchEvent(new FocusEvent(" + name + ", { relatedTarget: this })); }\n), []";
    std::string take = "(function () { return this(); }\n), []";
    // Results stay remote objects, since neither the getter nor the node could be passed by value.
    // All three calls use the caller's group.
    Json call = {{"byValue", false}, {"wait", false}, {"group", group}, {"args", Json::array()}};
    auto alive = lifetime_.guard();
    uint64_t document = document_;
    // Ids are kept instead of pointers: either context may vanish between the calls, so each step
    // looks its own up again and checks that the document is the same.
    int64_t toId = to.id, fromId = held->first->id;
    std::string fromLocal = held->second;
    // Gives an empty string for a failed call as well as for a result without an objectId, so the
    // steps below need a single test.
    auto answered = [](const std::optional<Json>& v) -> std::string {
        return v && v->contains("result") ? (*v)["result"].value("objectId", "") : "";
    };
    run(to, "call", call, [=, this](std::optional<Json> v, std::string) {
        std::string taker = answered(v);
        const Context* from = alive && document == document_ ? context(fromId) : nullptr;
        if (!from || taker.empty()) return done(std::nullopt, "Node is detached from document");
        Json given = call;
        given["thisId"] = fromLocal;
        // The outcome of sending is not looked at. dispatchEvent runs listeners before it returns,
        // so the getter is filled by now, or still holds null and the last step reports the node
        // as detached.
        run(*from, "call", given, [=, this](std::optional<Json>, std::string) {
            const Context* target = alive && document == document_ ? context(toId) : nullptr;
            std::string unknown;
            auto local = target ? objectOf({{"objectId", taker}}, unknown) : std::nullopt;
            if (!local) return done(std::nullopt, "Node is detached from document");
            Json taken = call;
            taken["thisId"] = local->second;
            run(*target, "call", taken, [=, this](std::optional<Json> v, std::string) {
                std::string got = alive ? answered(v) : "";
                if (got.empty()) return done(std::nullopt, "Node is detached from document");
                // The chooser knows an input outside the document by its object ids. Adding the
                // new one lets setFileInputFiles recognise the input through this handle too.
                if (chooser_ && chooser_->objects.count(object.value("objectId", ""))) chooser_->objects.insert(got);
                done(Json{{"object", (*v)["result"]}}, "");
            }, take);
        }, send);
    }, listen);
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
    auto alive = lifetime_.guard();
    uint64_t document = document_, frame = c->frame;
    // One script operation serves both the single and the full query; the all flag, set by
    // querySelectorAll, also picks the shape of the reply.
    run(*c, "query", {{"ref", ref}, {"selector", stringParam(params, "selector")}, {"all", all}},
        [this, alive, done, all, document, frame](std::optional<Json> v, std::string error) {
            if (!alive) return;
            if (!v) return done(std::nullopt, std::move(error));
            if (frame == 0 && document != document_) return done(std::nullopt, "the document changed");
            Json ids = Json::array();
            for (const auto& path : (*v)["paths"]) ids.push_back(nodeIdFor(path, frame));
            if (all) return done(Json{{"nodeIds", ids}}, "");
            // No match is answered with node id 0, not with an error; ids given out for nodes are
            // other numbers.
            done(Json{{"nodeId", ids.empty() ? Json(0) : ids[0]}}, "");
        });
}

// The input the page's held chooser is for takes the files through the engine, which reads
// them as a user's choice; any other input gets them read here, through the page's DOM.
void CDPSessions::setFileInputFiles(CDPServer::WS& ws, int64_t id, const std::string& sid, const Json& params) {
    auto files = params.find("files");
    if (files == params.end() || !files->is_array()) return fail(ws, id, sid, "Invalid parameters: files: array expected");
    std::vector<std::string> paths;
    for (const auto& path : *files) {
        if (!path.is_string()) return fail(ws, id, sid, "Invalid parameters: files: string value expected");
        paths.push_back(path.get<std::string>());
    }
    const Context* c = nullptr;
    Json ref;
    std::string error;
    if (!nodeOf(params, c, ref, error)) return fail(ws, id, sid, error);
    const Json* object = heldObject(params);
    // The object id by which a chooser may know this input, taken from the stored node or else
    // from the request itself.
    std::string held = object ? object->value("objectId", "") : stringParam(params, "objectId");
    Done done = later(ws, id, sid);
    auto alive = lifetime_.guard();
    // Described afresh, so that the type check and the path both reflect the page as it is now.
    run(*c, "describe", {{"ref", ref}}, [this, alive, done, paths, held](std::optional<Json> v, std::string error) {
        if (!alive) return;
        if (!v) return done(std::nullopt, std::move(error));
        const Json& node = (*v)["node"];
        bool fileInput = node.value("localName", "") == "input";
        if (fileInput) {
            // Reset, because an input without a type attribute is not a file input.
            fileInput = false;
            const Json& attributes = node.contains("attributes") ? node["attributes"] : Json::array();
            // Attributes are a flat list of names and values. For ["id","f","type","FILE"] the
            // loop looks at 0 and 2, and "FILE" matches because case is ignored. The bound i + 1
            // keeps a name without a value from being read past the end.
            for (size_t i = 0; i + 1 < attributes.size(); i += 2)
                if (attributes[i] == "type" && attributes[i + 1].is_string())
                    fileInput = g_ascii_strcasecmp(attributes[i + 1].get_ref<const std::string&>().c_str(), "file") == 0;
        }
        if (!fileInput) return done(std::nullopt, "Node is not a file input element");
        const Json& path = (*v)["path"];
        // The chooser of an input outside the document is answered as the engine asked it.
        if (!path.is_array() && chooser_ && chooser_->objects.count(held)) {
            // An empty list is passed on as no answer instead of as an empty choice; the chooser
            // matched by path below does the same.
            answerChooser(paths.empty() ? std::nullopt : std::optional(paths));
            return done(Json::object(), "");
        }
        if (!path.is_array()) return done(std::nullopt, "Cannot set files of an input outside the document");
        WebView* web = server_.webView();
        if (!web) return done(std::nullopt, "the page is gone");
        if (chooser_ && chooser_->path == path) {
            if (paths.empty()) {
                answerChooser(std::nullopt);
                return done(Json::object(), "");
            }
            // Answered once the page's input has the files.
            std::string arm = "return (" + std::string(scripts::automation::FilesChosen) + ")(where);";
            // Tells this chooser from a later one. If serial 4 was captured and 5 is open when the
            // script returns, the files must not go to the new chooser.
            uint64_t serial = chooser_->serial;
            return web->callAsyncInWorld(kChooserWorld, arm, {{"where", path}}, [this, alive, done, paths, serial](const ScriptResult&) {
                if (!alive) return;
                if (!chooser_ || chooser_->serial != serial) return done(std::nullopt, "the file chooser was closed");
                // Follows the arming script, so that the page side is already watching when the
                // files arrive.
                answerChooser(paths);
                WebView* web = server_.webView();
                if (!web) return done(Json::object(), "");
                // Runs in the same world as the arming script, since globalThis differs between
                // worlds, and delays the reply until the awaited value settles.
                web->callAsyncInWorld(kChooserWorld, "return await globalThis.__filesChosen;", Json::object(),
                                      [done](const ScriptResult&) { done(Json::object(), ""); });
            });
        }
        Json list = Json::array();
        // Each file is its contents, base name and a MIME type derived from that name; the page
        // socket sends only the first two.
        for (const auto& p : paths) list.push_back(Json::array({fileBase64(p), baseName(p), mimeTypeForName(baseName(p))}));
        web->callAsyncInWorld(kChooserWorld, "return await (" + std::string(scripts::automation::FileInput) + ")(where, list);",
                              {{"where", path}, {"list", list}}, [done](ScriptResult outcome) {
                                  if (outcome.error) return done(std::nullopt, *outcome.error);
                                  done(Json::object(), "");
                              });
    });
}

void CDPSessions::querySelectorAll(CDPServer::WS& ws, int64_t id, const std::string& sid, const Json& params) {
    // The request is const, so the flag goes into a copy, replacing any value the client sent.
    Json withAll = params;
    withAll["all"] = true;
    querySelector(ws, id, sid, withAll);
}

}  // namespace quorvane
