#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Color.h"
#include "platform/Cookie.h"
#include "platform/Json.h"

namespace quorvane {

// A bytes buffer that may be a mapping of a file: the web view gets it without a copy.
class Bytes {
public:
    virtual ~Bytes() = default;
    virtual const char* data() const = 0;
    virtual size_t size() const = 0;
};

// Bytes that own a string.
class StringBytes : public Bytes {
public:
    explicit StringBytes(std::string text) : text_(std::move(text)) {}
    const char* data() const override { return text_.data(); }
    size_t size() const override { return text_.size(); }

private:
    std::string text_;
};

// The outcome of a script call into the page: a JSON value, or nothing (failure, undefined, or
// no host object). `error` holds the engine's description when the call itself failed.
struct ScriptResult {
    std::optional<Json> value;
    std::optional<std::string> error;
    // Asked with `callAsyncWithLongTexts`: an object answer's long text members, as the engine's
    // UTF-8 bytes, kept out of `value`.
    std::map<std::string, std::shared_ptr<const Bytes>> longTexts = {};
    // The script ran and its value is an object the engine cannot copy out (a node, a window):
    // `error` says so too, for callers that needed the value.
    bool valueNotCopied = false;

    bool failed() const { return error.has_value(); }

    // The text member `key` of an object answer as UTF-8 bytes, long or short; none when the
    // answer has no text of that name. A short text is moved out of `value`.
    std::shared_ptr<const Bytes> takeText(const std::string& key) {
        if (auto it = longTexts.find(key); it != longTexts.end()) return std::move(it->second);
        if (!value || !value->is_object()) return nullptr;
        auto member = value->find(key);
        if (member == value->end() || !member->is_string()) return nullptr;
        return std::make_shared<StringBytes>(std::move(member->get_ref<std::string&>()));
    }
};
using ScriptDone = std::function<void(ScriptResult)>;

// The answer to one message of the page: a value, or none, or an error text.
struct MessageReply {
    std::optional<Json> value;
    std::optional<std::string> error;
};
using ReplyFn = std::function<void(MessageReply)>;

// One request of the app file scheme. `respond` may be called once, on the main thread.
class SchemeTask {
public:
    virtual ~SchemeTask() = default;
    virtual std::string url() const = 0;
    virtual void respond(int status, const std::vector<std::pair<std::string, std::string>>& headers,
                         std::shared_ptr<const Bytes> body) = 0;
    // The same with the first `size` bytes of `fd` (an open regular file, which the task now
    // owns and closes) as the body, read in pieces off the main thread as the engine takes them:
    // a file of any size needs no more memory than a few pieces, and its first bytes go out
    // before its last are read. A file that ends before `size` fails the request.
    virtual void respondWithFile(int status, const std::vector<std::pair<std::string, std::string>>& headers,
                                 int fd, uint64_t size) = 0;
};

class SchemeHandler {
public:
    virtual ~SchemeHandler() = default;
    virtual void start(std::shared_ptr<SchemeTask> task) = 0;
    virtual void stop(SchemeTask* task) = 0;
};

// One request of the app scheme as the engine made it and as it was answered: `started` once,
// then the answer (status, headers, body size) once.
// One entry of the view's session history.
struct HistoryEntry {
    int64_t id = 0;
    std::string url;
    std::string title;
};

struct RedirectAnswer {
    std::string redirectedFrom;
    int status = 0;
    std::string statusText;
    std::vector<std::pair<std::string, std::string>> headers;
};

// The bytes of a finished load as the engine keeps them, read when someone asks: holding one
// keeps the engine's handle, not the bytes. `done` gets none when the engine has no bytes for it.
class ResponseBody {
public:
    virtual ~ResponseBody() = default;
    virtual void read(std::function<void(std::optional<std::string> bytes)> done) = 0;
};

struct SchemeRequestEvent {
    uint64_t id = 0;
    std::string url;
    bool answered = false;
    int status = 0;
    std::vector<std::pair<std::string, std::string>> headers;
    size_t size = 0;
    bool stopped = false;  // the engine gave the request up before it was answered
    std::string method = "GET";
    std::vector<std::pair<std::string, std::string>> requestHeaders;
    std::string errorText;  // why a stopped load failed, as a network error name ("net::ERR_...")
    bool canceled = false;  // stopped by the page or the engine, not by the network
    std::string statusText;
    bool mainDocument = false;  // the main frame's document, as far as the engine tells
    // A request that a redirect sent on to `url`: the answer that redirected it, which was for
    // `redirectedFrom`. Said once per hop, between the start and the answer.
    std::optional<RedirectAnswer> redirect;
    // Answered and not stopped: where its bytes are read, when the engine keeps them.
    std::shared_ptr<ResponseBody> body;
};
using SchemeObserver = std::function<void(const SchemeRequestEvent&)>;

// What a navigation policy callback is asked about.
struct NavigationAction {
    std::string url;
    bool mainFrame = true;       // the source frame is the main frame
    bool newWindow = false;
    bool userGesture = false;
    bool linkActivated = false;  // the navigation type is a link click
    bool download = false;       // the action asks to be performed as a download
};

enum class NavigationPolicy { allow, cancel, download };

// A media capture request: what is asked for, and by which frame of which origin.
struct MediaRequest {
    bool microphone = false;
    bool camera = false;
    bool display = false;
    bool mainFrame = true;
    std::string originProtocol;
};

// One download of the engine, for as long as it runs.
using DownloadId = uint64_t;

// What the engine reports. Implemented by the application delegate.
class WebViewDelegate {
public:
    virtual ~WebViewDelegate() = default;
    virtual void didStartProvisionalNavigation() {}
    virtual void didFinishNavigation() {}
    virtual void didFailNavigation(const std::string& description) {}
    virtual void didFailProvisionalNavigation(const std::string& description) {}
    virtual void webContentProcessDidTerminate() {}
    // A post to the "native" handler; `body` is exactly what the page posted.
    virtual void scriptMessage(const Json& body, ReplyFn reply) { reply({std::nullopt, "unknown kind"}); }
    virtual NavigationPolicy decideNavigation(const NavigationAction& action) { return NavigationPolicy::allow; }
    // A link with a target or window.open; the engine never gets a second web view.
    virtual void newWindowRequested(const NavigationAction& action) {}
    // Response policy: true shows it, false turns it into a download.
    virtual bool decideResponse(const std::string& url, const std::string& mimeType, bool canShow) { return canShow; }
    virtual void runAlert(const std::string& message, std::function<void()> done) { done(); }
    virtual void runConfirm(const std::string& message, std::function<void(bool)> done) { done(false); }
    // True when the text prompt is answered with null at once; false leaves it to the engine's own.
    virtual bool answerPromptWithNull(const std::string& message) { return false; }
    // A prompt someone else answers, later: true when `done` will be called (with no text for a
    // dismissed prompt).
    virtual bool runPrompt(const std::string& message, const std::string& defaultText,
                           std::function<void(std::optional<std::string>)> done) {
        return false;
    }
    // `done(true)` grants the request.
    virtual void requestMediaPermission(const MediaRequest& request, std::function<void(bool)> done) { done(false); }
    virtual void runOpenPanel(bool multiple, bool directories,
                              std::function<void(std::optional<std::vector<std::string>>)> done) {
        done(std::nullopt);
    }
    // A navigation or response became this download.
    virtual void downloadStarted(DownloadId download) {}
    // A download asks where to go; answer a path or none to cancel it.
    virtual void downloadDestination(DownloadId download, const std::string& suggestedName,
                                     std::function<void(std::optional<std::string>)> done) {
        done(std::nullopt);
    }
    virtual void downloadFinished(DownloadId download) {}
    // `cancelled` when the download was stopped on purpose (no destination), not by an error.
    virtual void downloadFailed(DownloadId download, const std::string& description, bool cancelled) {}
};

// Input handed to the web view as if it came from the pointer or the keyboard (automation).
// Modifier bits: 1 Alt, 2 Control, 4 Meta, 8 Shift.
struct NativeMouseEvent {
    // `moved` is motion with no button held, `dragged` with one.
    enum Type { down, up, dragged, moved };
    enum Button { left, right, middle, back, forward };
    Type type = down;
    Button button = left;
    double x = 0, y = 0;  // the web view's own coordinates, top left origin
    int clickCount = 1;
    unsigned modifiers = 0;
    unsigned pressedButtons = 0;  // held while the event happens: 1 left, 2 right, 4 middle, 8 back, 16 forward
};

struct NativeKeyEvent {
    bool up = false;
    bool modifierKey = false;  // a change of the modifier keys held (Shift, Control, Alt, Meta)
    std::string key;           // the key's name ("a", "Enter", "Shift"), where events carry a key symbol
    std::string characters;
    std::string charactersIgnoringModifiers;
    int keyCode = 0;  // the physical key, 0 when unknown
    unsigned modifiers = 0;
    bool repeat = false;
};

// One finger of a touch screen (automation). `touch` names the finger from its begin to its end
// or cancel, and is never 0.
struct NativeTouchEvent {
    enum Type { begin, move, end, cancel };
    Type type = begin;
    uint32_t touch = 1;
    double x = 0, y = 0;  // the web view's own coordinates, top left origin
    unsigned modifiers = 0;
};

// A page laid out on paper for a PDF. Lengths are in inches; the paper is given upright and
// turned for landscape. Page ranges count from 0, both ends included; none prints every page.
struct PrintRequest {
    double paperWidth = 8.5, paperHeight = 11;
    bool landscape = false;
    double marginTop = 0, marginBottom = 0, marginLeft = 0, marginRight = 0;
    double scale = 1;
    bool printBackground = false;
    std::vector<std::pair<int, int>> pageRanges;
};
// The PDF's bytes, or none with the reason.
using PrintDone = std::function<void(std::optional<std::string> pdf, std::string error)>;

// What the frame model hears of one child frame. Frames are named by the engine's id; 0 is the
// main frame.
struct FrameEvent {
    enum Kind { navigated, detached, lifecycle, post, navigating };
    Kind kind = navigated;
    uint64_t frame = 0;
    uint64_t parent = 0;  // navigated: the frame that holds it
    std::string name;     // navigated: its owner's name (or id); lifecycle: "DOMContentLoaded", "load"
    std::string url;      // navigated; navigating: the address its next document is asked from
    bool loaded = false;  // navigated: the document was loaded, not the frame's first empty one
    std::string text;     // post: a runtime message as JSON
};

// How a web view is made (launch steps 7 to 11).
struct WebViewConfig {
    std::shared_ptr<SchemeHandler> schemeHandler;  // for "quorvane-app"
    std::string pageScript;                        // user script at document start, main frame
    std::string messageHandlerName = "native";
    bool ephemeral = false;                        // non-persistent website data
    bool developerExtras = false;
    bool frameModel = false;  // child frames are reported and can run scripts (automation runs)
};

class WebView {
public:
    virtual ~WebView() = default;

    virtual void setDelegate(WebViewDelegate* delegate) = 0;
    // Loads `url`; when its response has not begun within `timeoutSeconds` the load is stopped
    // and fails as timed out.
    virtual void load(const std::string& url, double timeoutSeconds) = 0;
    // The same, the request telling `referrer` as the address it was reached from.
    virtual void loadFrom(const std::string& url, const std::string& referrer, double timeoutSeconds) {
        load(url, timeoutSeconds);
    }
    virtual void reload() = 0;
    // A reload whose document and loads come from the network, never revalidated from a cache.
    virtual void reloadFromOrigin() { reload(); }
    virtual std::string url() const = 0;
    // The session history, oldest first, and the index of the current entry (-1 when empty);
    // ids stay with their entries. Going to an id that is not in it does nothing and says so.
    virtual std::pair<std::vector<HistoryEntry>, int> history() const { return {{}, -1}; }
    virtual bool goToHistoryEntry(int64_t id) { return false; }

    // Runs `body` as an async function in the page world of the main frame. `args` is an object
    // whose members become locals of the same names. Promises are awaited.
    virtual void callAsync(const std::string& body, const Json& args, ScriptDone done) = 0;
    // The same, for an answer that may carry very long texts (a whole document): those are taken
    // from the engine directly, as bytes in the result's `longTexts`, rather than through a JSON
    // text of the whole answer. `ScriptResult::takeText` reads a text member either way.
    virtual void callAsyncWithLongTexts(const std::string& body, const Json& args, ScriptDone done) {
        callAsync(body, args, std::move(done));
    }
    // `callAsync` with one more parameter, `name`, that is `text` itself: a long text goes to the
    // engine as it stands instead of inside the arguments' JSON text. `text` is valid UTF-8 with
    // no NUL.
    virtual void callAsyncWithText(const std::string& body, const Json& args, const std::string& name, std::string text,
                                   ScriptDone done) {
        Json all = args;
        all[name] = std::move(text);
        callAsync(body, all, std::move(done));
    }
    // Plain evaluation; the result is ignored by most callers.
    virtual void evaluate(const std::string& script, ScriptDone done) = 0;
    // Whether `script` compiles as a classic script, by the engine's own parser; nothing runs.
    virtual bool compiles(const std::string& script) const { return false; }
    // Added later; runs at document start of every later load, main frame only.
    virtual void addUserScript(const std::string& source) = 0;

    // Script worlds: the document is shared, the scripts' own objects are not, so what lives in
    // a named world is out of the page's reach. An empty name is the page world.
    virtual void callAsyncInWorld(const std::string& world, const std::string& body, const Json& args, ScriptDone done) {
        if (world.empty()) return callAsync(body, args, std::move(done));
        done({std::nullopt, std::string("script worlds are not available")});
    }
    // Plain evaluation in a world; a result that is a promise is not awaited (and fails).
    virtual void evaluateInWorld(const std::string& world, const std::string& script, ScriptDone done) {
        if (world.empty()) return evaluate(script, std::move(done));
        done({std::nullopt, std::string("script worlds are not available")});
    }
    virtual void addUserScriptInWorld(const std::string& world, const std::string& source) {
        if (world.empty()) addUserScript(source);
    }
    // Child frames, in views made with `frameModel`: what they do, and scripts run in one of
    // their worlds (named as the engine names worlds there, apart from the main frame's). With
    // `withPoster` the script's value is a function that gets the frame's message function,
    // whose messages come back as `post` events.
    virtual void observeFrames(std::function<void(const FrameEvent&)> observer) {}
    virtual bool modelsFrames() const { return false; }
    virtual void evaluateInFrame(uint64_t frame, const std::string& world, const std::string& script, bool withPoster,
                                 ScriptDone done) {
        done({std::nullopt, std::string("frames are not available")});
    }
    // The child frame whose owner element is at `path` (JSON child indexes) in `frame`'s
    // document, 0 when none; and where a child frame's owner element is ({"frame", "path"}).
    virtual void ownedFrame(uint64_t frame, const Json& path, ScriptDone done) {
        done({std::nullopt, std::string("frames are not available")});
    }
    virtual void frameOwner(uint64_t frame, ScriptDone done) { done({std::nullopt, std::string("frames are not available")}); }
    // The value of `function` (a function's source) called, in a frame's world, with the owner
    // element of its child frame `owned`: the way to an owner that no path reaches.
    virtual void callWithFrameOwner(uint64_t frame, const std::string& world, uint64_t owned, const std::string& function,
                                    ScriptDone done) {
        done({std::nullopt, std::string("frames are not available")});
    }
    // Scripts run, in this order, as each later child frame's document starts, before its own:
    // a world (empty: the page's), the source, and whether its value takes the frame's poster.
    struct FrameScript {
        std::string world, source;
        bool withPoster = false;
    };
    virtual void setFrameStartScripts(const std::vector<FrameScript>& scripts) {}
    // Inserts text as typed at the caret of the child frame that has the focus; the answer is
    // true when one had it.
    virtual void insertTextInFocusedFrame(const std::string& text, ScriptDone done) {
        done({std::nullopt, std::string("frames are not available")});
    }
    // Told of every request of the app scheme and its answer, and of the page's http, https and
    // file loads.
    virtual void observeScheme(SchemeObserver observer) {}
    // Told when the page's address changes; `sameDocument` when no load goes with it (history
    // pushes, fragment changes).
    virtual void observeURL(std::function<void(const std::string& url, bool sameDocument)> observer) {}
    // The user agent the page sees, and the engine's version ("2.50.6").
    virtual std::string userAgent() const { return ""; }
    // Another user agent for the page's requests and `navigator`; empty gives the engine's own.
    virtual void setUserAgent(const std::string& userAgent) {}
    // Whether the page's own scripts run (scripts the app evaluates run either way).
    virtual void setPageScriptsEnabled(bool enabled) {}
    // Whether loads may be answered from the engine's caches; false asks the network every time.
    virtual void setCacheEnabled(bool enabled) {}
    // Takes back a script added for new documents in `world` (empty: the page's own).
    virtual void removeUserScriptInWorld(const std::string& world, const std::string& source) {}
    virtual std::string engineVersion() const { return ""; }
    // Posts of the page world to window.webkit.messageHandlers[name] reach `received`, no reply.
    virtual void addMessageHandler(const std::string& name, std::function<void(const Json&)> received) {}
    // The same handler, also for the scripts of a named world; their posts reach the same `received`.
    virtual void addMessageHandlerInWorld(const std::string& name, const std::string& world) {}

    // The cookie store: the cookies a request to `url` would carry, or every cookie when no
    // address is given; none when the store cannot be read.
    using CookiesDone = std::function<void(std::optional<std::vector<Cookie>>)>;
    virtual void cookies(const std::optional<std::string>& url, CookiesDone done) { done(std::nullopt); }
    // Adds (or replaces) a cookie, or deletes the one of the same name, domain and path.
    virtual void addCookie(const Cookie& cookie, std::function<void(bool)> done) { done(false); }
    virtual void deleteCookie(const Cookie& cookie, std::function<void(bool)> done) { done(false); }

    // PNG bytes of the visible region, or none.
    virtual void snapshotPNG(std::function<void(std::optional<std::string>)> done) = 0;
    // The same of the whole document, from its top left, whatever is scrolled into view.
    virtual void snapshotDocumentPNG(std::function<void(std::optional<std::string>)> done) { done(std::nullopt); }
    // What snapshots show where the page paints nothing: the engine's white when none, else the
    // colour (a clear one leaves those pixels transparent).
    virtual void setSnapshotBackground(const std::optional<Color>& color) {}
    // The document printed as a PDF, with no dialog; `done` is called once.
    virtual void printPDF(const PrintRequest& request, PrintDone done) {
        done(std::nullopt, "printing is not available in this application");
    }
    virtual void removeAllWebsiteData(std::function<void()> done) = 0;
    // The web content process this view runs in, or none.
    virtual std::optional<int32_t> webProcessIdentifier() const = 0;
    // Ends the web process as a crash would: the delegate hears that it terminated.
    virtual void terminateWebProcess() {}

    // "Undo", "Redo", "Cut", "Copy", "Paste", "SelectAll", "Delete".
    virtual void executeEditingCommand(const std::string& command) = 0;
    virtual void focus() = 0;

    virtual void setUnderPageColor(const std::optional<Color>& color) = 0;
    virtual std::optional<Color> underPageColor() const = 0;
    // "dark", "light", or none (inherits the window's).
    virtual void setAppearance(const std::optional<std::string>& appearance) = 0;
    virtual std::optional<std::string> appearance() const = 0;
    virtual std::string effectiveAppearance() const = 0;

    // Native input, handled as the view handles real input. Keys go through the window, so
    // its menu shortcuts see them as they see real keys.
    virtual void sendMouse(const NativeMouseEvent& event) = 0;
    virtual void sendKey(const NativeKeyEvent& event) = 0;
    // False, with nothing sent, where the view cannot take touch input (no view on screen yet,
    // or a display without a seat).
    virtual bool sendTouch(const NativeTouchEvent& event) { return false; }
    // The drags the page starts: told `true` when the engine begins one, `false` when it ends.
    virtual void observeDrags(std::function<void(bool began)> observer) {}
    // Ends the drag under way as cancelled, as the desktop's Escape does; the page gets its dragend.
    virtual void cancelDrag() {}

    // Renders the page at `scale` device pixels per CSS pixel (0: the display's own); false,
    // with nothing changed, where the engine cannot render at that scale.
    virtual bool setDeviceScale(double scale) = 0;
    virtual std::pair<int, int> size() const = 0;
    virtual void setSize(int width, int height) = 0;
};

}  // namespace quorvane
