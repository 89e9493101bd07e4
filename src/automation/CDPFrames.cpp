// The page's child frames as the clients know them from a browser: attached, navigated, their
// loads and detached, each document with an execution context per world, found again from
// their owner elements. The engine reports them through the web view's frame model.
#include <glib.h>

#include <algorithm>

#include "automation/CDPRemoteObjects.h"
#include "automation/CDPSessions.h"
#include "automation/Params.h"

namespace quorvane {

std::string CDPSessions::frameIdOf(uint64_t frame) {
    return frame ? "frame" + std::to_string(frame) : std::string(kFrame);
}

std::optional<uint64_t> CDPSessions::engineFrame(const std::string& frameId) const {
    if (frameId == kFrame) return 0;
    for (const auto& f : children_)
        if (frameIdOf(f.id) == frameId) return f.id;
    return std::nullopt;
}

CDPSessions::ChildFrame* CDPSessions::child(uint64_t frame) {
    for (auto& f : children_)
        if (f.id == frame) return &f;
    return nullptr;
}

std::string CDPSessions::worldKey(uint64_t frame, const std::string& world) {
    return frame ? std::to_string(frame) + "\n" + world : world;
}

const CDPSessions::Context* CDPSessions::contextIn(uint64_t frame, const std::string& world) const {
    for (const auto& c : contexts_)
        if (c.frame == frame && c.world == world) return &c;
    return nullptr;
}

Json CDPSessions::childPayload(const ChildFrame& f) const {
    return {{"id", frameIdOf(f.id)},
            {"parentId", frameIdOf(f.parent)},
            {"loaderId", f.loaderId},
            {"name", f.name},
            {"url", f.url},
            {"domainAndRegistry", ""},
            {"securityOrigin", originOf(f.url)},
            {"mimeType", "text/html"},
            {"secureContextType", "Secure"},
            {"crossOriginIsolatedContextType", "NotIsolated"},
            {"gatedAPIFeatures", Json::array()}};
}

Json CDPSessions::treeOf(uint64_t frame) const {
    Json children = Json::array();
    for (const auto& f : children_)
        if (f.parent == frame) children.push_back(treeOf(f.id));
    Json node = {{"frame", frame ? Json() : this->frame()}};
    for (const auto& f : children_)
        if (f.id == frame) node["frame"] = childPayload(f);
    if (!children.empty()) node["childFrames"] = std::move(children);
    return node;
}

// A runtime posts its messages as their JSON text.
std::optional<Json> CDPSessions::runtimeText(const Json& posted) {
    std::optional<Json> message = posted.is_string() ? parseJsonLimited(posted.get_ref<const std::string&>()) : std::nullopt;
    if (!message || !message->is_object()) return std::nullopt;
    return message;
}

void CDPSessions::runtimeMessage(const Json& message) {
    if (!message.is_object() || stringParam(message, "secret") != secret_) return;
    // What a runtime said in one task comes as one batch, in order, from the batch's frame.
    if (auto batch = message.find("batch"); batch != message.end()) {
        if (!batch->is_array()) return;
        for (const auto& item : *batch) {
            if (!item.is_object()) continue;
            Json one = item;
            one.erase("frame");
            if (message.contains("frame")) one["frame"] = message["frame"];
            runtimeMessage(one);
        }
        return;
    }
    bool fromChild = message.value("frame", uint64_t(0)) != 0;
    if (message.contains("hello")) tellHearing(message.value("frame", uint64_t(0)), stringParam(message, "world"));
    else if (message.contains("settled")) settled(message);
    else if (message.contains("binding")) bindingCalled(message);
    else if (message.contains("reopened")) { if (!fromChild) documentRewritten(); }
    else consoleCalled(message);
}

void CDPSessions::frameStartScripts() {
    WebView* web = server_.webView();
    if (!web || !web->modelsFrames()) return;
    std::vector<WebView::FrameScript> scripts = {{"", remote::frameWorldScript(tableName_, secret_, ""), true}};
    // A world with bindings has its runtime from the start, for them to post through.
    std::set<std::string> made = {""};
    for (const auto& [world, name] : bindings_) {
        if (made.insert(world).second) scripts.push_back({world, remote::frameWorldScript(tableName_, secret_, world), true});
        scripts.push_back({world, remote::bindingScript(tableName_, name), false});
    }
    for (const auto* emulated : {&orientationStart_, &agentStart_, &touchStart_})
        if (!emulated->empty()) scripts.push_back({"", *emulated, false});
    for (const auto& [identifier, script] : scripts_) scripts.push_back({script.first, script.second, false});
    web->setFrameStartScripts(scripts);
}

void CDPSessions::frameEvent(const FrameEvent& event) {
    switch (event.kind) {
    case FrameEvent::navigated:
        if (event.frame) return childNavigated(event);
        // The main frame has a new document: the old one's frames are gone with it.
        while (!children_.empty()) childDetached(children_.front().id);
        // As a browser says it: at its commit, before its frames attach; not an earlier load's
        // late word while a session's navigation goes elsewhere.
        if (pendingLoader_ && navigateFrom_ != navigateTo_ && event.url == navigateFrom_) return;
        startDocument();
        committed_ = true;
        return;
    case FrameEvent::detached:
        return childDetached(event.frame);
    case FrameEvent::lifecycle: {
        if (event.frame == 0) return mainContentLoaded(event.name);
        ChildFrame* f = child(event.frame);
        if (!f) return;
        // The network quiet of a frame is not measured apart from the page's: its loads are over
        // with its load event, which is when it is said.
        std::vector<std::string> names = {event.name};
        if (event.name == "load") names.insert(names.end(), {"networkAlmostIdle", "networkIdle"});
        double seconds = server_.now();
        for (auto& [id, s] : sessions_)
            if (s->lifecycle)
                for (const auto& name : names)
                    emit(*s, "Page.lifecycleEvent",
                         {{"frameId", frameIdOf(f->id)}, {"loaderId", f->loaderId}, {"name", name}, {"timestamp", seconds}});
        if (event.name == "load" && !f->stopped) {
            f->stopped = true;
            emitAll("Page", "Page.frameStoppedLoading", {{"frameId", frameIdOf(f->id)}});
        }
        return;
    }
    case FrameEvent::navigating:
        return childNavigating(event.frame, event.url);
    case FrameEvent::post: {
        if (!child(event.frame)) return;
        auto parsed = parseJsonLimited(event.text);
        auto message = parsed ? runtimeText(*parsed) : std::nullopt;
        if (!message) return;
        // Where it came from is the frame model's word, never the message's own.
        (*message)["frame"] = event.frame;
        return runtimeMessage(*message);
    }
    }
}

void CDPSessions::childNavigated(const FrameEvent& event) {
    ChildFrame* f = child(event.frame);
    if (!f) {
        // A frame whose parent is unknown belongs to a document that is already gone.
        if (event.parent && !child(event.parent)) return;
        children_.push_back({event.frame, event.parent, "", "", "", 0});
        f = &children_.back();
        emitAll("Page", "Page.frameAttached", {{"frameId", frameIdOf(f->id)}, {"parentFrameId", frameIdOf(f->parent)}});
    } else {
        // Its former document's frames went with it.
        std::vector<uint64_t> inner;
        for (const auto& c : children_)
            if (c.parent == f->id) inner.push_back(c.id);
        for (uint64_t id : inner) childDetached(id);
        f = child(event.frame);
        dropContexts(f->id);
    }
    f->name = event.name;
    f->url = event.url;
    f->loaded = event.loaded;
    f->stopped = false;
    // A request still waiting for word of its frame, for this document, was this frame's: the
    // first document of a frame attached with its address, which no beforeunload announced.
    if (f->loaded) {
        uint64_t id = f->id;
        auto held = std::find_if(heldForFrame_.begin(), heldForFrame_.end(), [f](const SchemeRequestEvent& e) { return e.url == f->url; });
        if (held != heldForFrame_.end()) {
            if (childNavigations_.size() >= kChildNavigationsMost) childNavigations_.erase(childNavigations_.begin());
            childNavigations_.push_back({id, held->url, randomHex(), 0, false});
            releaseHeld(held->id);
        }
        f = child(id);
    }
    f->loaderId = randomHex();
    // The document a session sent it to keeps the loader its navigation was answered with.
    for (const auto& n : childNavigations_)
        if (n.frame == f->id && n.request) f->loaderId = n.loaderId;
    // Its navigation is over, and so is one whose request went by unseen (told too late).
    std::erase_if(childNavigations_, [f](const ChildNavigation& n) { return n.frame == f->id && (n.request || n.url == f->url); });
    f->document = ++childDocuments_;
    if (f->loaded) emitAll("Page", "Page.frameStartedLoading", {{"frameId", frameIdOf(f->id)}});
    emitAll("Page", "Page.frameNavigated", {{"frame", childPayload(*f)}, {"type", "Navigation"}});
    double seconds = server_.now();
    for (auto& [id, s] : sessions_)
        if (s->lifecycle)
            emit(*s, "Page.lifecycleEvent",
                 {{"frameId", frameIdOf(f->id)}, {"loaderId", f->loaderId}, {"name", "init"}, {"timestamp", seconds}});
    addChildContexts(*f);
}

void CDPSessions::addChildContexts(const ChildFrame& f) {
    addContext("", f.id);
    for (const auto& world : worlds_) addContext(world, f.id);
}

void CDPSessions::childDetached(uint64_t frame) {
    std::vector<uint64_t> inner;
    for (const auto& c : children_)
        if (c.parent == frame) inner.push_back(c.id);
    for (uint64_t id : inner) childDetached(id);
    if (!child(frame)) return;
    dropContexts(frame);
    std::erase_if(childNavigations_, [frame](const ChildNavigation& n) { return n.frame == frame; });
    std::erase_if(children_, [frame](const ChildFrame& f) { return f.id == frame; });
    emitAll("Page", "Page.frameDetached", {{"frameId", frameIdOf(frame)}, {"reason", "remove"}});
}

void CDPSessions::dropContexts(uint64_t frame) {
    // Its nodes' places were in the document that is gone.
    if (frame) {
        std::erase_if(nodes_, [frame](const auto& entry) { return entry.second.frame == frame; });
        std::erase_if(nodeByPath_, [prefix = worldKey(frame, "")](const auto& entry) { return entry.first.rfind(prefix, 0) == 0; });
    }
    std::vector<Settle> owed;
    std::string prefix = worldKey(frame, "");
    for (auto it = settles_.begin(); it != settles_.end();) {
        const std::string& where = it->first.first;
        bool ours = frame ? where.rfind(prefix, 0) == 0 : where.find('\n') == std::string::npos && it->second.first < document_;
        if (!ours) { ++it; continue; }
        owed.push_back(std::move(it->second.second));
        it = settles_.erase(it);
    }
    for (auto it = settledEarly_.begin(); it != settledEarly_.end();) {
        bool ours = frame ? it->first.first.rfind(prefix, 0) == 0 : it->first.first.find('\n') == std::string::npos;
        it = ours ? settledEarly_.erase(it) : std::next(it);
    }
    for (auto& finish : owed) finish({std::nullopt, std::string("Execution context was destroyed.")});
    for (const auto& c : contexts_)
        if (c.frame == frame)
            emitAll("Runtime", "Runtime.executionContextDestroyed",
                    {{"executionContextId", c.id}, {"executionContextUniqueId", c.uniqueId}});
    std::erase_if(contexts_, [frame](const Context& c) { return c.frame == frame; });
    if (frame == 0) emitAll("Runtime", "Runtime.executionContextsCleared", Json::object());
}

void CDPSessions::navigateChild(CDPServer::WS& ws, int64_t id, const std::string& sid, uint64_t frame,
                                const std::string& url) {
    WebView* web = server_.webView();
    if (!web) return fail(ws, id, sid, "the page is gone");
    Done done = later(ws, id, sid);
    auto alive = lifetime_.guard();
    std::string loader = randomHex();
    if (childNavigations_.size() >= kChildNavigationsMost) childNavigations_.erase(childNavigations_.begin());
    childNavigations_.push_back({frame, url, loader, 0, true});
    // From a world of its own: nothing of the page's sees or changes the navigation.
    web->evaluateInFrame(frame, "quorvane-navigation", "location.href = " + jsString(url) + "; void 0", false,
                         [alive, done, frame, loader](const ScriptResult& outcome) {
                             if (!alive) return;
                             if (outcome.error) return done(std::nullopt, *outcome.error);
                             done(Json{{"frameId", frameIdOf(frame)}, {"loaderId", loader}}, "");
                         });
}

// A child frame's own navigation (a link, its address set, a form): its document's request is
// the frame's navigation request, as one a session asked for is. A frame has one navigation at
// a time: a newer one ends the one whose request was not seen.
void CDPSessions::childNavigating(uint64_t frame, const std::string& url) {
    if (!child(frame)) return;
    for (const auto& n : childNavigations_)
        if (n.frame == frame && n.url == url) return;  // a session's, already known
    std::erase_if(childNavigations_, [frame](const ChildNavigation& n) { return n.frame == frame && !n.request && !n.asked; });
    if (childNavigations_.size() >= kChildNavigationsMost) childNavigations_.erase(childNavigations_.begin());
    childNavigations_.push_back({frame, url, randomHex(), 0, false});
    releaseHeldFor(url);
}

const CDPSessions::ChildNavigation* CDPSessions::childNavigationOf(const SchemeRequestEvent& event) {
    if (event.mainDocument) return nullptr;
    for (const auto& n : childNavigations_)
        if (n.request == event.id) return &n;
    if (event.answered) return nullptr;
    for (auto& n : childNavigations_)
        if (!n.request && n.url == event.url) {
            n.request = event.id;
            return &n;
        }
    return nullptr;
}

// --- owners ---------------------------------------------------------------------------------

void CDPSessions::describeOwned(const Context& c, Json node, const Json& path, std::function<void(Json)> done) {
    WebView* web = server_.webView();
    std::string name = node.value("localName", "");
    if (!web || !web->modelsFrames() || (name != "iframe" && name != "frame") || !path.is_array())
        return done(std::move(node));
    auto alive = lifetime_.guard();
    web->ownedFrame(c.frame, path, [this, alive, node, done](const ScriptResult& outcome) mutable {
        if (!alive) return;
        uint64_t owned = outcome.value && outcome.value->is_number_unsigned() ? outcome.value->get<uint64_t>() : 0;
        if (owned && child(owned)) node["frameId"] = frameIdOf(owned);
        done(std::move(node));
    });
}

void CDPSessions::getFrameOwner(CDPServer::WS& ws, int64_t id, const std::string& sid, const Json& params) {
    auto frame = engineFrame(stringParam(params, "frameId"));
    WebView* web = server_.webView();
    if (!frame || *frame == 0 || !web) return fail(ws, id, sid, "Frame with the given id was not found.");
    Done done = later(ws, id, sid);
    auto alive = lifetime_.guard();
    web->frameOwner(*frame, [this, alive, done](const ScriptResult& outcome) {
        if (!alive) return;
        const Json* where = outcome.value && outcome.value->is_object() ? &*outcome.value : nullptr;
        // An owner in a closed shadow root has no path: it is named by the frame it owns.
        Json place = !where ? Json() : where->contains("owner") ? Json{{"owner", (*where)["owner"]}} : where->value("path", Json());
        if (!place.is_array() && !ownerRef(place))
            return done(std::nullopt, outcome.error.value_or("Frame with the given id was not found."));
        uint64_t parent = where->value("frame", uint64_t(0));
        if (parent && !child(parent)) return done(std::nullopt, "Frame with the given id was not found.");
        int64_t node = nodeIdFor(place, parent);
        done(Json{{"backendNodeId", node}, {"nodeId", node}}, "");
    });
}

}  // namespace quorvane
