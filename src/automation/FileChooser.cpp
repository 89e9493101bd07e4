// File choosers for the sessions that intercept them: the page's request for files is held and
// reported with the input it is for (by its place, or for an input the page's script activated
// outside the document, by the object of it); the client answers it through the input's files.
#include "automation/CDPSessions.h"
#include "automation/Params.h"
#include "scripts/automation/FileActivation.js.h"
#include "scripts/automation/FileChooserHook.js.h"

namespace quorvane {

namespace {

constexpr const char* kChooserHandler = "quorvaneFileChooser";

}  // namespace

void CDPSessions::setInterceptFileChooser(CDPServer::WS& ws, int64_t id, const std::string& sid, const Json& params) {
    auto enabled = params.find("enabled");
    if (enabled == params.end() || !enabled->is_boolean()) return fail(ws, id, sid, "Invalid parameters: enabled: boolean value expected");
    sessions_[sid]->fileChooser = enabled->get<bool>();
    if (!enabled->get<bool>()) {
        bool anyone = false;
        for (const auto& [key, s] : sessions_) anyone = anyone || s->fileChooser;
        if (!anyone) answerChooser(std::nullopt);
        return reply(ws, id, sid, Json::object());
    }
    WebView* web = server_.webView();
    if (!web) return fail(ws, id, sid, "the page is gone");
    std::string hook = "(" + std::string(scripts::automation::FileChooserHook) + ")(" + jsString(kChooserHandler) + ", " +
                       jsString(secret_) + ");";
    if (!chooserHooked_) {
        chooserHooked_ = true;
        auto alive = lifetime_.guard();
        web->addMessageHandler(kChooserHandler, [this, alive](const Json& message) {
            if (!alive || !message.is_object() || stringParam(message, "secret") != secret_) return;
            // A client cancelled the chooser of this input: the engine hears it, so the input can ask again.
            auto cancelled = message.find("cancelled");
            if (cancelled != message.end() && chooser_ && cancelled->is_array() && *cancelled == chooser_->path)
                answerChooser(std::nullopt);
        });
        web->addMessageHandlerInWorld(kChooserHandler, kChooserWorld);
        web->addUserScriptInWorld(kChooserWorld, hook);
        web->addUserScriptInWorld("", std::string(scripts::automation::FileActivation));
    }
    web->evaluate(std::string(scripts::automation::FileActivation), [](const ScriptResult&) {});
    // Answered once the current document has the hook, so the click that follows is noted.
    Done done = later(ws, id, sid);
    web->evaluateInWorld(kChooserWorld, hook, [done](const ScriptResult&) { done(Json::object(), ""); });
}

bool CDPSessions::fileChooserOpened(bool multiple, FilesDone done) {
    WebView* web = server_.webView();
    bool wanted = false;
    for (const auto& [key, s] : sessions_) wanted = wanted || s->fileChooser;
    if (!wanted || !web) return false;
    // One chooser at a time: a newer request replaces one still held.
    answerChooser(std::nullopt);
    uint64_t serial = nextChooser_++;
    chooser_ = Chooser{serial, Json(nullptr), {}, std::move(done)};
    auto alive = lifetime_.guard();
    uint64_t document = document_;
    web->callAsyncInWorld(kChooserWorld, "const h = globalThis.__fileChooserHook; return h ? h.picked() : null;",
                          Json::object(), [this, alive, serial, multiple, document](ScriptResult picked) {
        if (!alive || !chooser_ || chooser_->serial != serial) return;
        const Json* found = picked.value && picked.value->is_object() ? &*picked.value : nullptr;
        if (document != document_) return answerChooser(std::nullopt);
        // The engine names no element: without the one a click activated, perhaps the page's
        // script activated one outside the document.
        if (!found || !found->contains("path") || !(*found)["path"].is_array()) return reportDetachedChooser(serial, multiple);
        chooser_->path = (*found)["path"];
        bool many = multiple || found->value("multiple", false) || found->value("directory", false);
        tellChooser(many, nodeIdFor(chooser_->path));
    });
    return true;
}

void CDPSessions::tellChooser(bool many, int64_t node) {
    Json params = {{"frameId", kFrame}, {"mode", many ? "selectMultiple" : "selectSingle"}, {"backendNodeId", node}};
    std::vector<std::shared_ptr<Session>> told;
    for (auto& [key, s] : sessions_)
        if (s->fileChooser) told.push_back(s);
    for (auto& s : told) emit(*s, "Page.fileChooserOpened", params);
}

void CDPSessions::reportDetachedChooser(uint64_t serial, bool multiple) {
    ensureContexts();
    auto alive = lifetime_.guard();
    uint64_t document = document_;
    auto told = [this, alive, serial, document] { return alive && chooser_ && chooser_->serial == serial && document == document_; };
    std::string take = "() => { const take = HTMLInputElement.prototype[Symbol.for(\"quorvane.fileActivation\")]; "
                       "return typeof take === \"function\" ? take() : null; }";
    Json p = {{"byValue", false}, {"wait", false}, {"group", ""}, {"args", Json::array()}};
    run(*contextForWorld(""), "call", p, [this, told, multiple](std::optional<Json> v, std::string) {
        if (!told()) return;
        const Json object = v && v->contains("result") ? (*v)["result"] : Json();
        std::string error;
        auto held = object.is_object() && object.value("subtype", "") == "node" ? objectOf(object, error) : std::nullopt;
        if (!held) return answerChooser(std::nullopt);
        run(*held->first, "describe", {{"ref", {{"id", held->second}}}}, [this, told, multiple, object](std::optional<Json> d, std::string) {
            if (!told()) return;
            const Json node = d && d->contains("node") ? (*d)["node"] : Json::object();
            // Only an input outside the document: one in it is named by its place.
            bool outside = d && d->contains("path") && !(*d)["path"].is_array();
            if (node.value("localName", "") != "input" || !outside) return answerChooser(std::nullopt);
            bool many = multiple;
            const Json attributes = node.value("attributes", Json::array());
            for (size_t i = 0; i + 1 < attributes.size(); i += 2)
                many = many || attributes[i] == "multiple" || attributes[i] == "webkitdirectory";
            chooser_->objects = {object.value("objectId", "")};
            tellChooser(many, nodeIdForObject(object));
        });
    }, "(" + take + "\n), []");
}

void CDPSessions::answerChooser(std::optional<std::vector<std::string>> files) {
    if (!chooser_) return;
    FilesDone done = std::move(chooser_->done);
    chooser_.reset();
    if (done) done(std::move(files));
}

}  // namespace quorvane
