#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "automation/CDPServer.h"
#include "automation/ResponseBodies.h"
#include "platform/Json.h"

namespace quorvane {

// The script that tells a document of a touch screen with `points` touch points (none: of the
// engine's own answer); with `handlers` it also gives it the ontouch* handler properties.
std::string touchEmulationScript(std::optional<int> points, bool handlers);

// The Target domain and its flat sessions: one page target, "page1", that clients attach to as
// to a browser's tab. Inside a session the page has frames, execution contexts per script world,
// a remote-object table per world and the DOM methods the automation libraries use.
class CDPSessions {
public:
    using Handler = void (CDPSessions::*)(CDPServer::WS&, int64_t, const std::string&, const Json&);

    explicit CDPSessions(CDPServer& server);
    ~CDPSessions();
    CDPSessions(const CDPSessions&) = delete;
    CDPSessions& operator=(const CDPSessions&) = delete;

    // A Target command on the connection itself; false when `method` is not one.
    bool targetMethod(CDPServer::WS& ws, int64_t id, const std::string& method, const Json& params);
    // A command carrying a session id.
    void handle(CDPServer::WS& ws, int64_t id, const std::string& sessionId, const std::string& method,
                const Json& params);
    void closed(CDPServer::WS& ws);
    // An event of the page socket's table (the shell's load and error reports).
    void pageEvent(const std::string& method, const Json& params);
    // A console call reported by the page world's hook.
    void consoleCalled(const Json& message);
    static std::optional<Json> runtimeText(const Json& posted);
    // An error the page's own world did not catch, with the error itself.
    void pageException(const Json& message, const Json& exception);
    // The page's document was written anew in place (document.open, write, close).
    void documentRewritten();
    // Console calls of a named world are reported too, from now on and in later documents.
    void hookWorld(const std::string& world);
    // A request of the app scheme, or its answer: Network events for the sessions that asked.
    void schemeRequest(const SchemeRequestEvent& event);
    // The page asked for files: true when a session intercepts file choosers, which then
    // answers `done` (with the files, or none to cancel); false leaves the page's request to the caller.
    using FilesDone = std::function<void(std::optional<std::vector<std::string>>)>;
    bool fileChooserOpened(bool multiple, FilesDone done);
    // The page opened an alert, confirm or prompt: when a session follows the Page domain it is
    // told, and `answer` waits for its Page.handleJavaScriptDialog (true). Otherwise false, and
    // the app answers at once.
    using DialogAnswer = std::function<void(bool accept, const std::string& promptText)>;
    bool dialogOpening(const std::string& type, const std::string& message, const std::string& defaultPrompt,
                       DialogAnswer answer);
    // The page's web process ended: every session is told its target crashed.
    void targetCrashed();
    // The app's navigation policy refused a main-frame load of `url`.
    void navigationRefused(const std::string& url);
    // The page's address changed; within its document when `sameDocument`.
    void urlChanged(const std::string& url, bool sameDocument);
    Json version() const;
    // An awaited page-socket evaluation, run by the document's evaluator `evaluator` through the
    // page world's runtime, so that no page code sees the expression or the names; `done` gets
    // the evaluator's answer, or {"install": true} when the document has no evaluator.
    // `thunk`, when given, is the expression compiled as a function that gives its value, and
    // `statements` the program's statements before it, run as they stand first.
    // The page world's runtime: a script-level constant of this name.
    const std::string& tableName() const { return tableName_; }
    void awaitForSocket(const std::string& expression, const std::string& evaluator, const std::string& thunk,
                        const std::string& statements, std::function<void(ScriptResult)> done);

    // The Target domain's methods, on the connection and in sessions alike.
    static const Domain<Handler>& targetDomain();
    // Every method answered inside a session, the domains' tables together (Target's apart).
    static const std::map<std::string, Handler>& sessionTable();
    // Those of them accepted with no effect.
    static std::set<std::string> accepted();
    static const std::vector<std::string>& events();

    // The page's one frame.
    static constexpr const char* kFrame = "page1";
    // The script world of the file chooser's hook and of the files a session hands an input.
    static constexpr const char* kChooserWorld = "quorvane-file-chooser";

    // One execution context: a script world of the current document.
    struct Context {
        int64_t id = 0;
        std::string world;  // empty for the page's own world
        std::string uniqueId;
        uint64_t frame = 0;  // the engine's id of a child frame; 0 for the main frame
    };
    // The protocol's id of a frame the engine names `frame` (0: the main frame).
    static std::string frameIdOf(uint64_t frame);

private:
    struct Session {
        std::string id;
        std::weak_ptr<CDPServer::WS> ws;
        std::set<std::string> enabled;
        bool lifecycle = false;
        bool waiting = false;
        std::set<std::string> bindings;  // whose calls this session hears
        bool fileChooser = false;        // intercepts the page's file choosers
        // Console calls kept in the page, still being replayed to it after its Runtime.enable;
        // the calls said meanwhile wait behind them.
        size_t replaying = 0;
        std::vector<Json> heldConsole;
        std::function<void()> replayed;  // the Runtime.enable answer, given once it is over
    };
    // A file chooser held for a client: the input it is for and the engine's answer.
    struct Chooser {
        uint64_t serial = 0;
        Json path;
        // The clients' ids of an input outside the document, which has no path: the page world's
        // and those it was handed to other worlds as.
        std::set<std::string> objects;
        FilesDone done;
    };
    struct SocketState {
        std::weak_ptr<CDPServer::WS> ws;
        bool discover = false;
        bool autoAttach = false;
    };
    // A node named by its place in the document, so any world can find it again: its path, or
    // {"owner": child frame} for a frame's owner element that a closed shadow root hides.
    struct NodeRef {
        uint64_t document = 0;
        Json path;
        uint64_t frame = 0;
        Json object;  // a node outside the document: a world's remote object of it
    };
    // A child frame as the engine reported it, in the order frames were attached.
    struct ChildFrame {
        uint64_t id = 0;
        uint64_t parent = 0;
        std::string name, url, loaderId;
        uint64_t document = 0;  // counts its documents, as `document_` the main frame's
        bool loaded = false;    // its document came of a load
        bool stopped = false;   // its document's load is over (it loaded, or its load was stopped)
    };
    std::vector<ChildFrame> children_;
    // A child frame's navigation that a session asked for: the request for its document, once
    // seen, is told as that frame's navigation request, with the loader its document gets.
    struct ChildNavigation {
        uint64_t frame = 0;
        std::string url, loaderId;
        uint64_t request = 0;
        bool asked = false;  // by a session's Page.navigate, not the page's own
    };
    std::vector<ChildNavigation> childNavigations_;
    static constexpr size_t kChildNavigationsMost = 16;
    // The child navigation a request belongs to, bound to it when it is the first seen for its
    // address; none for every other request.
    const ChildNavigation* childNavigationOf(const SchemeRequestEvent& event);
    uint64_t childDocuments_ = 0;
    using Done = std::function<void(std::optional<Json> result, std::string error)>;
    using Settle = std::function<void(ScriptResult)>;

    CDPServer& server_;
    Lifetime lifetime_;
    std::map<std::string, std::shared_ptr<Session>> sessions_;
    std::map<CDPServer::WS*, SocketState> sockets_;
    std::string tableName_, secret_;
    uint64_t document_ = 1;
    // Awaited answers not yet settled, by world and the runtime's id for them, with the document
    // they were asked in.
    std::map<std::pair<std::string, std::string>, std::pair<uint64_t, Settle>> settles_;
    // Answers whose "settled" message came before the call's own answer, which then takes them.
    std::map<std::pair<std::string, std::string>, Json> settledEarly_;
    static constexpr size_t kSettledEarlyMost = 1024;
    std::string loaderId_;
    std::optional<std::string> pendingLoader_;
    // Where a session's navigation started from and went to: the earlier load may still finish
    // after it was asked for, and that finish is not the new document.
    std::string navigateFrom_, navigateTo_;
    // A session's Page.navigate is answered once its document has an answer or has failed, as
    // the clients read a failure from that reply ("errorText").
    struct NavigateReply {
        std::weak_ptr<CDPServer::WS> ws;
        int64_t id = 0;
        std::string sessionId, loader;
        uint64_t request = 0;  // the document's request once it started
        uint64_t watch = 0;
    };
    std::optional<NavigateReply> navigateReply_;
    uint64_t nextNavigateWatch_ = 1;
    void answerNavigate(const std::string& errorText);
    DialogAnswer dialog_;  // the page's dialog that a client answers
    void closeDialog(bool accept, const std::string& promptText);
    // The Network events of one request's start or answer, for the sessions that asked.
    // `held`: a request let go after waiting for its frame.
    void reportRequest(const SchemeRequestEvent& event, bool held = false);
    void logFailedLoad(const SchemeRequestEvent& event);
    // Requests for a child frame's document whose frame is not known yet, held until the frame
    // model says (at most a short wait); then told as any other.
    std::vector<SchemeRequestEvent> heldForFrame_;
    static constexpr size_t kHeldForFrameMost = 16;
    static constexpr double kFrameWordWait = 0.2;
    bool holdForFrame(const SchemeRequestEvent& event);
    void releaseHeld(uint64_t id);
    void releaseHeldFor(const std::string& url);
    // What Network.getResponseBody gives of the current document's finished loads.
    ResponseBodies bodies_;
    void keepBody(const std::string& requestId, const std::string& type, const std::string& loader,
                  const SchemeRequestEvent& event);
    std::string lastURL_, addressBeforeLoad_;
    int64_t nextException_ = 1;
    std::vector<Context> contexts_;
    std::set<std::string> worlds_;
    int64_t nextContext_ = 1;
    int nextScript_ = 1;
    std::map<int64_t, NodeRef> nodes_;
    std::map<std::string, int64_t> nodeByPath_;
    int64_t nextNode_ = 1;
    bool handlerInstalled_ = false;
    std::set<std::string> hookedWorlds_;
    // The bindings the page has, by world and name (they stay for later documents).
    std::set<std::pair<std::string, std::string>> bindings_;
    // Scheme requests not yet answered: their protocol id and resource type, and the frame and
    // loader they were sent for.
    struct InFlight {
        std::string requestId, type, frameId, loaderId;
    };
    std::map<uint64_t, InFlight> requests_;
    // The network quiet of the current document, as the clients' "networkidle" waits read it:
    // at most 0 (and at most 2) requests in flight for half a second, each said once per document.
    struct Quiet {
        const char* name;
        size_t most;
        bool said = false;
        uint64_t watch = 0;  // the timer that counts, when it is the latest one armed
    };
    std::vector<Quiet> quiet_ = {{"networkAlmostIdle", 2}, {"networkIdle", 0}};
    bool documentLoaded_ = false;
    uint64_t nextWatch_ = 1;
    std::optional<Chooser> chooser_;
    uint64_t nextChooser_ = 1;
    bool chooserHooked_ = false;
    // Answers the held chooser, if any, and lets it go.
    void answerChooser(std::optional<std::vector<std::string>> files);
    // A chooser that no click in the document explains: the input the page's script activated
    // outside the document, if any, is reported with it.
    void reportDetachedChooser(uint64_t serial, bool multiple);
    // Page.fileChooserOpened for the sessions that intercept choosers.
    void tellChooser(bool many, int64_t node);
    // The remote object a node id names when its node is outside the document; null otherwise.
    const Json* heldObject(const Json& params) const;
    // Hands a node that only the page world holds to another world, through an event of the
    // document's that names it; `done` gets the other world's remote object.
    void handOver(const Json& object, const Context& to, const std::string& group, Done done);

    // Replies and events, with the session's id.
    void send(CDPServer::WS& ws, const std::string& sessionId, Json message);
    void reply(CDPServer::WS& ws, int64_t id, const std::string& sessionId, Json result);
    void fail(CDPServer::WS& ws, int64_t id, const std::string& sessionId, const std::string& message);
    // Answers later, if the client is still there.
    Done later(CDPServer::WS& ws, int64_t id, const std::string& sessionId);
    void emit(const Session& session, const std::string& method, const Json& params);
    void emitAll(const std::string& domain, const std::string& method, const Json& params);
    void emitTarget(const std::string& method, const Json& params);

    Json targetInfo() const;
    std::string pageURL() const;
    Json frame() const;
    std::shared_ptr<Session> attach(CDPServer::WS& ws, bool waiting);
    void detach(const std::string& sessionId, bool tell);

    // Contexts.
    void ensureContexts();
    Context addContext(const std::string& world, uint64_t frame = 0);
    const Context* context(int64_t id) const;
    const Context* contextForWorld(const std::string& world) const;
    Json contextDescription(const Context& c) const;
    void newDocument();
    // The two halves of a main document: its start (a new loader, contexts, the navigation) and
    // its load (the lifecycle steps to the load event).
    void startDocument();
    void documentLoaded();
    // The main frame's document was said when the frame model told of its commit.
    bool committed_ = false;
    // Its DOMContentLoaded was said, ahead of its load.
    bool contentLoaded_ = false;
    void mainContentLoaded(const std::string& name);
    // The frame model (CDPFrames.cpp): what the engine says of child frames.
    void frameEvent(const FrameEvent& event);
    void childNavigated(const FrameEvent& event);
    void childDetached(uint64_t frame);
    void childNavigating(uint64_t frame, const std::string& url);
    // A frame's contexts and the answers they owed are gone with its document.
    void dropContexts(uint64_t frame);
    void addChildContexts(const ChildFrame& frame);
    ChildFrame* child(uint64_t frame);
    // The engine's id of a protocol frame id (0 for the main frame); none when it names none.
    std::optional<uint64_t> engineFrame(const std::string& frameId) const;
    Json childPayload(const ChildFrame& frame) const;
    Json treeOf(uint64_t frame) const;
    const Context* contextIn(uint64_t frame, const std::string& world) const;
    // Where a runtime message came from: the frame and world, as `settles_` keys them.
    static std::string worldKey(uint64_t frame, const std::string& world);
    void runtimeMessage(const Json& message);
    // Hands the frame model what every later child frame's document runs first: the page world's
    // runtime, the bindings and the scripts for new documents.
    void frameStartScripts();
    // The content frame of an iframe element, added to its node description.
    void describeOwned(const Context& c, Json node, const Json& path, std::function<void(Json)> done);
    void emitLifecycle(const char* name, double seconds);
    // Arms or disarms the quiet timers after the requests in flight changed.
    void watchQuiet();
    // Runs one operation of the in-page runtime in a context's world; objectIds in the answer
    // are made the client's (context-qualified).
    // `code` and `statements` are the client's, compiled with the script (remote::callScript).
    void run(const Context& c, const std::string& op, Json args, Done done, const std::string& code = "",
             const std::string& statements = "");
    // How a runtime answer in `c` reaches `done`, as `run` passes it on.
    Settle answering(const Context& c, Done done);
    // One operation of a world's runtime, made first when the world has none; `finish` gets the
    // answer as remote::answerOf reads it.
    void call(uint64_t frame, const std::string& world, const std::string& op, const Json& args, const Settle& finish,
              const std::string& code = "", const std::string& statements = "");
    // A runtime answer: passed on, or kept until its "settled" message when it says it comes later.
    void received(const std::string& where, ScriptResult outcome, const Settle& finish);
    // Whether any session listens for Runtime events, as the runtimes were last told.
    bool hearing_ = false;
    void updateHearing();
    // One operation in every context; answered with {} once each has run it.
    void runEverywhere(const std::string& op, const Json& args, Done done);
    // The console calls each runtime kept, to a session that just enabled Runtime.
    void replayConsole(const std::shared_ptr<Session>& session, std::function<void()> replayed);
    void endReplay(Session& session);
    // A console call as the protocol's event, its arguments' ids already qualified.
    Json consoleEvent(const Json& call, int64_t contextId) const;
    // Tells a runtime (of a frame, 0 the main one, and a world) whether to say console calls.
    void tellHearing(uint64_t frame, const std::string& world);
    // The runtime's message with an awaited answer.
    void settled(const Json& message);
    // A client's objectId: its context and the world's own id; none when stale or malformed.
    std::optional<std::pair<const Context*, std::string>> objectOf(const Json& params, std::string& error) const;
    // Where a DOM method's node is: a context and a reference the runtime resolves.
    bool nodeOf(const Json& params, const Context*& c, Json& ref, std::string& error);
    int64_t nodeIdFor(const Json& path, uint64_t frame = 0);
    // Whether a node's place is a frame's owner that a closed shadow root hides.
    static bool ownerRef(const Json& place);
    // A node outside the main frame's document, by a world's remote object of it.
    int64_t nodeIdForObject(const Json& object);

    // The domains' tables of session methods (each in <Domain>Domain.cpp).
    static const Domain<Handler>& runtimeDomain();
    static const Domain<Handler>& pageDomain();
    static const Domain<Handler>& domDomain();
    static const Domain<Handler>& emulationDomain();
    static const Domain<Handler>& networkDomain();
    static const Domain<Handler>& logDomain();
    static const Domain<Handler>& accessibilityDomain();
    // The context a command names (by id or unique id), or the page world's when it names none.
    static const Context* chosenContext(const std::vector<Context>& contexts, const Json& params, const char* idKey,
                                        bool& named);

    // Shared: switches the method's domain's events on for the session (done by `handle`); and a
    // method accepted for compatibility that changes nothing.
    void enable(CDPServer::WS&, int64_t, const std::string&, const Json&);
    void accept(CDPServer::WS&, int64_t, const std::string&, const Json&);

    // Target domain (TargetDomain.cpp).
    void getBrowserContexts(CDPServer::WS&, int64_t, const std::string&, const Json&);
    void getTargets(CDPServer::WS&, int64_t, const std::string&, const Json&);
    void getTargetInfo(CDPServer::WS&, int64_t, const std::string&, const Json&);
    void setDiscoverTargets(CDPServer::WS&, int64_t, const std::string&, const Json&);
    void setAutoAttach(CDPServer::WS&, int64_t, const std::string&, const Json&);
    void attachToTarget(CDPServer::WS&, int64_t, const std::string&, const Json&);
    void detachFromTarget(CDPServer::WS&, int64_t, const std::string&, const Json&);
    void activateTarget(CDPServer::WS&, int64_t, const std::string&, const Json&);
    void createTarget(CDPServer::WS&, int64_t, const std::string&, const Json&);
    void closeTarget(CDPServer::WS&, int64_t, const std::string&, const Json&);
    void runIfWaiting(CDPServer::WS&, int64_t, const std::string&, const Json&);

    // Page (PageDomain.cpp).
    void getFrameTree(CDPServer::WS&, int64_t, const std::string&, const Json&);
    void setLifecycleEvents(CDPServer::WS&, int64_t, const std::string&, const Json&);
    void navigate(CDPServer::WS&, int64_t, const std::string&, const Json&);
    void reload(CDPServer::WS&, int64_t, const std::string&, const Json&);
    void crash(CDPServer::WS&, int64_t, const std::string&, const Json&);
    // Network (NetworkDomain.cpp).
    void cacheDisabled(CDPServer::WS&, int64_t, const std::string&, const Json&);
    bool cacheDisabled_ = false;
    void responseBody(CDPServer::WS&, int64_t, const std::string&, const Json&);
    void navigationHistory(CDPServer::WS&, int64_t, const std::string&, const Json&);
    void historyEntry(CDPServer::WS&, int64_t, const std::string&, const Json&);
    void layoutMetrics(CDPServer::WS&, int64_t, const std::string&, const Json&);
    void createIsolatedWorld(CDPServer::WS&, int64_t, const std::string&, const Json&);
    void addScript(CDPServer::WS&, int64_t, const std::string&, const Json&);
    void removeScript(CDPServer::WS&, int64_t, const std::string&, const Json&);
    // The scripts for new documents by identifier: their world and source.
    std::map<std::string, std::pair<std::string, std::string>> scripts_;
    void screenshot(CDPServer::WS&, int64_t, const std::string&, const Json&);
    // File choosers (FileChooser.cpp); the files of an input (DOMDomain.cpp).
    void setInterceptFileChooser(CDPServer::WS&, int64_t, const std::string&, const Json&);
    void setFileInputFiles(CDPServer::WS&, int64_t, const std::string&, const Json&);
    void handleDialog(CDPServer::WS&, int64_t, const std::string&, const Json&);
    // Emulation (EmulationDomain.cpp).
    void touchEmulation(CDPServer::WS&, int64_t, const std::string&, const Json&);
    void deviceMetrics(CDPServer::WS&, int64_t, const std::string&, const Json&);
    void clearDeviceMetrics(CDPServer::WS&, int64_t, const std::string&, const Json&);
    void emulatedMedia(CDPServer::WS&, int64_t, const std::string&, const Json&);
    void userAgentOverride(CDPServer::WS&, int64_t, const std::string&, const Json&);
    void scriptExecutionDisabled(CDPServer::WS&, int64_t, const std::string&, const Json&);
    // What the page answers of the device that the engine cannot emulate itself (DeviceEmulation.h,
    // TouchEmulation.js):
    // each kind's script for later documents as installed (empty: none).
    std::string orientationStart_, agentStart_, touchStart_;
    void emulateOrientation(const Json& orientation);
    // Puts `start` in place of `installed` for later documents (main and child frames) and runs
    // `now` in the current ones; `done` once the main frame's has run.
    void emulateInPage(std::string& installed, const std::string& start, const std::string& now, std::function<void()> done);
    // Runtime (RuntimeDomain.cpp; the bindings' in CDPBindings.cpp).
    void evaluate(CDPServer::WS&, int64_t, const std::string&, const Json&);
    void callFunctionOn(CDPServer::WS&, int64_t, const std::string&, const Json&);
    void getProperties(CDPServer::WS&, int64_t, const std::string&, const Json&);
    void releaseObject(CDPServer::WS&, int64_t, const std::string&, const Json&);
    void releaseObjectGroup(CDPServer::WS&, int64_t, const std::string&, const Json&);
    void discardConsoleEntries(CDPServer::WS&, int64_t, const std::string&, const Json&);

    // Bindings (CDPBindings.cpp).
    static const char* hookHandler();
    void addBinding(CDPServer::WS&, int64_t, const std::string&, const Json&);
    void removeBinding(CDPServer::WS&, int64_t, const std::string&, const Json&);
    void bindingCalled(const Json& message);

    // Accessibility (AccessibilityDomain.cpp).
    void queryAXTree(CDPServer::WS&, int64_t, const std::string&, const Json&);
    void fullAXTree(CDPServer::WS&, int64_t, const std::string&, const Json&);
    void partialAXTree(CDPServer::WS&, int64_t, const std::string&, const Json&);
    // The accessibility tree under a frame's node at `path`, whole ({"tree": true}) or the nodes
    // matching a query's "role" and "name"; of the node a command names.
    void accessibility(uint64_t frame, const Json& path, Json query, Done done);
    void accessibilityOfNode(CDPServer::WS& ws, int64_t id, const std::string& sid, const Json& params, Json query);

    // DOM on remote objects (DOMDomain.cpp).
    void getDocument(CDPServer::WS&, int64_t, const std::string&, const Json&);
    void describeNode(CDPServer::WS&, int64_t, const std::string&, const Json&);
    void resolveNode(CDPServer::WS&, int64_t, const std::string&, const Json&);
    void getBoxModel(CDPServer::WS&, int64_t, const std::string&, const Json&);
    void getContentQuads(CDPServer::WS&, int64_t, const std::string&, const Json&);
    void scrollIntoView(CDPServer::WS&, int64_t, const std::string&, const Json&);
    void querySelector(CDPServer::WS&, int64_t, const std::string&, const Json&);
    void querySelectorAll(CDPServer::WS&, int64_t, const std::string&, const Json&);
    void getFrameOwner(CDPServer::WS&, int64_t, const std::string&, const Json&);
    // Page.navigate of a child frame: its document goes where it is sent, as a link would take it.
    void navigateChild(CDPServer::WS& ws, int64_t id, const std::string& sid, uint64_t frame, const std::string& url);
    void domOperation(CDPServer::WS& ws, int64_t id, const std::string& sessionId, const Json& params,
                      const std::string& op, Json args);
};

}  // namespace quorvane
