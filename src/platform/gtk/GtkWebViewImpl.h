#pragma once
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "platform/WebView.h"
#include "platform/gtk/GRef.h"
#include "platform/gtk/GtkResourceLoads.h"

namespace quorvane {

// The engine's user scripts are boxed: counted with their own calls.
template <>
struct GRefTraits<WebKitUserScript> {
    static WebKitUserScript* ref(WebKitUserScript* p) { return webkit_user_script_ref(p); }
    static void unref(WebKitUserScript* p) { webkit_user_script_unref(p); }
};

// The page's web view: a WebKitWebView with its own context, scheme and message handler.
// While a print of `view` runs its ground is kept clear: a new one is taken for the print's end
// (true), or is for now (false).
bool keepGroundForPrint(WebKitWebView* view, const GdkRGBA& ground);

// The folder of the frame model's web process extension: beside the program, as installed and
// in the build tree alike.
std::string frameExtensionsFolder();

class GtkWebViewImpl : public WebView {
public:
    explicit GtkWebViewImpl(const WebViewConfig& config);
    ~GtkWebViewImpl() override;

    GtkWidget* widget() const { return GTK_WIDGET(view_.get()); }
    WebKitWebView* view() const { return view_; }
    WebViewDelegate* delegate() const { return delegate_; }

    void setDelegate(WebViewDelegate* delegate) override { delegate_ = delegate; }
    void load(const std::string& url, double timeoutSeconds) override;
    void loadFrom(const std::string& url, const std::string& referrer, double timeoutSeconds) override;
    void reload() override;
    void reloadFromOrigin() override;
    std::string url() const override;
    // In GtkHistory.cpp.
    std::pair<std::vector<HistoryEntry>, int> history() const override;
    bool goToHistoryEntry(int64_t id) override;
    void callAsync(const std::string& body, const Json& args, ScriptDone done) override;
    void callAsyncWithLongTexts(const std::string& body, const Json& args, ScriptDone done) override;
    void callAsyncWithText(const std::string& body, const Json& args, const std::string& name, std::string text,
                           ScriptDone done) override;
    void evaluate(const std::string& script, ScriptDone done) override;
    void evaluateInWorld(const std::string& world, const std::string& script, ScriptDone done) override;
    void addUserScript(const std::string& source) override;
    void callAsyncInWorld(const std::string& world, const std::string& body, const Json& args, ScriptDone done) override;
    void addUserScriptInWorld(const std::string& world, const std::string& source) override;
    void addMessageHandler(const std::string& name, std::function<void(const Json&)> received) override;
    std::string userAgent() const override;
    void setUserAgent(const std::string& userAgent) override;
    void setPageScriptsEnabled(bool enabled) override;
    // The view has a context of its own, so its cache model is the view's alone.
    void setCacheEnabled(bool enabled) override {
        webkit_web_context_set_cache_model(context_, enabled ? WEBKIT_CACHE_MODEL_WEB_BROWSER : WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    }
    void removeUserScriptInWorld(const std::string& world, const std::string& source) override;
    void observeScheme(SchemeObserver observer) override { *schemeObserver_ = std::move(observer); }
    void observeURL(std::function<void(const std::string&, bool)> observer) override { urlObserver_ = std::move(observer); }
    // In GtkFrames.cpp.
    void observeFrames(std::function<void(const FrameEvent&)> observer) override { frameObserver_ = std::move(observer); }
    bool modelsFrames() const override { return modelsFrames_; }
    void evaluateInFrame(uint64_t frame, const std::string& world, const std::string& script, bool withPoster,
                         ScriptDone done) override;
    void ownedFrame(uint64_t frame, const Json& path, ScriptDone done) override;
    void frameOwner(uint64_t frame, ScriptDone done) override;
    void callWithFrameOwner(uint64_t frame, const std::string& world, uint64_t owned, const std::string& function,
                            ScriptDone done) override;
    void setFrameStartScripts(const std::vector<FrameScript>& scripts) override;
    void insertTextInFocusedFrame(const std::string& text, ScriptDone done) override;
    // Hands the engine the frame model's extension; before the first page loads.
    void modelFrames();
    void frameMessage(WebKitUserMessage* message);
    void urlChanged(bool loadingChanged);
    void documentLoadSeen() { addressAwaitsLoad_ = false; }
    // The observer of scheme requests, shared with the tasks that report their answers.
    const std::shared_ptr<SchemeObserver>& schemeObserver() const { return schemeObserver_; }
    uint64_t nextSchemeRequest() { return ++schemeRequests_; }
    const std::shared_ptr<SchemeResources>& schemeResources() const { return schemeResources_; }
    std::string engineVersion() const override;
    bool compiles(const std::string& script) const override;
    void snapshotPNG(std::function<void(std::optional<std::string>)> done) override;
    void snapshotDocumentPNG(std::function<void(std::optional<std::string>)> done) override;
    // In GtkPrint.cpp.
    void printPDF(const PrintRequest& request, PrintDone done) override;
    void removeAllWebsiteData(std::function<void()> done) override;
    std::optional<int32_t> webProcessIdentifier() const override;
    void terminateWebProcess() override { webkit_web_view_terminate_web_process(view_); }
    void setSnapshotBackground(const std::optional<Color>& color) override { snapshotBackground_ = color; }
    void addMessageHandlerInWorld(const std::string& name, const std::string& world) override;
    // In GtkCookies.cpp.
    void cookies(const std::optional<std::string>& url, CookiesDone done) override;
    void addCookie(const Cookie& cookie, std::function<void(bool)> done) override;
    void deleteCookie(const Cookie& cookie, std::function<void(bool)> done) override;
    void executeEditingCommand(const std::string& command) override;
    void focus() override;
    // An editable field of the page has the focus, as the engine last reported.
    bool editingText() const;
    void setUnderPageColor(const std::optional<Color>& color) override;
    std::optional<Color> underPageColor() const override { return underPage_; }
    void setAppearance(const std::optional<std::string>& appearance) override;
    std::optional<std::string> appearance() const override { return appearance_; }
    std::string effectiveAppearance() const override;
    // In GtkInput.cpp.
    void sendMouse(const NativeMouseEvent& event) override;
    void sendKey(const NativeKeyEvent& event) override;
    bool sendTouch(const NativeTouchEvent& event) override;
    void observeDrags(std::function<void(bool)> observer) override;
    void cancelDrag() override;
    bool setDeviceScale(double scale) override;
    std::pair<int, int> size() const override;
    void setSize(int width, int height) override;

    // Load progress as the engine reports it.
    void loadChanged(WebKitLoadEvent event);
    void forgetWebProcess() { webPid_.reset(); }
    void loadFailed(const char* uri, GError* error);
    SchemeHandler* schemeHandler() const { return scheme_.get(); }
    // Numbers the engine's downloads for the delegate, from 1.
    DownloadId nextDownloadId() { return ++downloads_; }

    // The window's appearance, so an inheriting web view can report it.
    std::function<std::string()> windowAppearance;
    // Sets the process's GTK dark preference from the effective appearance.
    void syncDarkPreference();

    // The engine's context menu shows for a real press only: nobody sees it after a press that
    // automation synthesized, and its pointer grab would swallow the release and the next click.
    void buttonPressed() { lastPressSynthesized_ = synthesizing_; }
    bool contextMenuShown() const { return !lastPressSynthesized_; }

private:
    // A load whose response has not begun within its timeout is stopped and fails as timed out.
    static gboolean loadTimedOut(gpointer self);
    void stopLoadTimer();
    void snapshot(WebKitSnapshotRegion region, std::function<void(std::optional<std::string>)> done);
    // `textName`, when given, is one more parameter: `text` as its own argument.
    void callFunction(const std::string& world, const std::string& body, const Json& args, ScriptDone done,
                      bool longTexts, const std::string* textName = nullptr, std::string* text = nullptr);

    GRef<WebKitWebContext> context_;
    GRef<WebKitUserContentManager> content_;
    // Scripts added for new documents, by world and source, so that one can be taken back.
    struct AddedScript {
        std::string world, source;
        GRef<WebKitUserScript> script;
    };
    std::vector<AddedScript> addedScripts_;
    std::string engineUserAgent_;
    GRef<WebKitWebView> view_;
    WebViewDelegate* delegate_ = nullptr;
    std::shared_ptr<SchemeHandler> scheme_;
    std::shared_ptr<SchemeObserver> schemeObserver_ = std::make_shared<SchemeObserver>();
    std::shared_ptr<SchemeResources> schemeResources_;
    std::function<void(const std::string&, bool)> urlObserver_;
    std::function<void(const FrameEvent&)> frameObserver_;
    bool modelsFrames_ = false;
    void askFrames(const char* name, GVariant* params, ScriptDone done);
    bool addressAwaitsLoad_ = false;  // the address moved with a load that has not started a document yet
    uint64_t schemeRequests_ = 0;
    std::optional<Color> underPage_;
    std::optional<std::string> appearance_;
    // The display's own window scale, before a client asked for another.
    std::optional<int> displayScale_;
    bool committed_ = false;
    std::optional<Color> snapshotBackground_;
    // The page's web process, found once by a listing of /proc and then only confirmed; a new
    // document or a crash may put the page in another process, so both forget it.
    mutable std::optional<int32_t> webPid_;
    bool failed_ = false;
    guint loadTimer_ = 0;
    bool timedOut_ = false;
    guint32 lastPressTime_ = 0;  // of the last synthesized button press
    guint32 lastMouseTime_ = 0;  // of the last synthesized mouse event: their times never go back
    bool synthesizing_ = false;  // a synthesized event is being delivered
    bool lastPressSynthesized_ = false;
    // The drag the page began, which the synthesized pointer carries (GtkInput.cpp).
    struct PageDrag {
        GdkDragContext* context = nullptr;
        bool ready = false;       // the drag can reach the window: pointer events go to it
        bool cancelling = false;
        bool carried = false;     // begun by a synthesized press, so the synthesized pointer carries it
        std::optional<std::pair<int, int>> movedFrom;  // where the window stood before the drag
        guint moveTicks = 0;
        guint placing = 0, cancel = 0;  // the sources that wait for the window and cancel the drag
        std::vector<NativeMouseEvent> waiting;  // pointer events that came before the drag could take them
        std::optional<NativeMouseEvent> last;    // the pointer's last event
        std::function<void(bool)> observer;
        ~PageDrag();
    };
    std::unique_ptr<PageDrag> drag_;
    PageDrag& pageDrag();
    GdkEvent* mouseEventFor(const NativeMouseEvent& e);
    // Where a point of the view is in its GdkWindow and on the screen; none before it is realized.
    struct WindowPoint {
        GdkWindow* window;
        double x, y, xRoot, yRoot;
    };
    std::optional<WindowPoint> windowPoint(double x, double y);
    static void onPageDragBegin(GtkWidget*, GdkDragContext* context, gpointer self);
    static void onPageDragEnd(GtkWidget*, GdkDragContext* context, gpointer self);
    static gboolean onPageDragPlaced(gpointer self);
    DownloadId downloads_ = 0;  // the last download's id
};

}  // namespace quorvane
