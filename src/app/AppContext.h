#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/Json.h"
#include "platform/MenuItem.h"
#include "platform/Platform.h"
#include "platform/WebView.h"
#include "platform/Window.h"
#include "app/Report.h"

namespace quorvane {

// What the other rooms ask of the document controller.
class DocumentActions {
public:
    virtual ~DocumentActions() = default;
    // One identity record from the page's state push.
    virtual void pageIdentity(const Json& record) = 0;
    // Saves the page's document; `done` (optional) hears once whether a file was written.
    virtual void save(bool asNew, std::function<void(bool)> done) = 0;
    // The bridge call "openPanel": documents and importable files, on the page's behalf.
    virtual void openPanelForPage() = 0;
    // The bridge call "expectDownload".
    virtual void expectDownload(const Json& info) = 0;
    // A chosen menu item whose target is the documents.
    virtual void menuAction(const MenuItem& item) = 0;
};

// The hand-over of scenes to the renderer application.
class RendererLink {
public:
    virtual ~RendererLink() = default;
    // Whether the renderer application is installed.
    virtual bool installed() = 0;
    // Where a renderer send's scene lands for the link request `link`, and the temporary path
    // it is written through; none for a request that is not valid or a folder that cannot be made.
    struct Send {
        std::string scene;
        std::string part;
    };
    virtual std::optional<Send> sendPaths(const Json& link) = 0;
    // Writes the envelope for `scene` and answers its path. Throws on failure.
    virtual std::string writeEnvelope(const std::string& scene, const Json& link) = 0;
    // Opens `envelope` with the renderer; `done` hears success, or failure and a printable reason.
    virtual void open(const std::string& envelope, std::function<void(bool, std::string)> done) = 0;
};

// What a gate script may preset through "gateDocuments", and where automation sends downloads.
struct GatePresets {
    std::optional<std::string> openURL;
    std::optional<std::string> saveName;
    std::optional<std::string> downloadDir;
};

// The run as its companions see it: the platform, the window and the web view, the report, the
// kind of run, and each other. `AppDelegate` implements it and wires the run together.
class AppContext {
public:
    virtual ~AppContext() = default;

    virtual Platform& platform() = 0;
    // None before launch made them.
    virtual Window* window() = 0;
    virtual WebView* web() = 0;
    // The gate's private pasteboard in gate runs, the desktop's otherwise.
    virtual Pasteboard& pasteboard() = 0;
    virtual double now() const = 0;

    // Diagnostics and the gate result.
    virtual void append(const std::string& kind, const std::string& text) = 0;
    virtual Report& report() = 0;

    // The kind of run.
    virtual bool isGateRun() const = 0;
    virtual bool isCdpGate() const = 0;
    virtual bool isDevBuild() const = 0;
    virtual const std::string& appVersion() const = 0;
    // The page has passed its boot handshake and the menus follow its model.
    virtual bool pageBooted() const = 0;
    // When the user last pressed a key or a button, on the `now` clock.
    virtual double lastUserInput() const = 0;
    // Sent by the page script with every post; only the top frame's script has it.
    virtual const std::string& pageSecret() const = 0;

    // The companions.
    virtual DocumentActions& documentActions() = 0;
    virtual RendererLink& renderer() = 0;
    // Makes a local file fetchable by the page once; answers its path under the app scheme,
    // none before the scheme exists.
    virtual std::optional<std::string> offerFile(const std::string& path) = 0;
    // The file of an offer (its "/__open/" path), while its text is unread; with `take`, the
    // page reads the text now and the offer is used up.
    virtual std::optional<std::string> offeredFile(const std::string& offered, bool take) { return std::nullopt; }

    // The shell's own duties that companions set off.
    virtual void pageState(const Json& state) = 0;
    virtual Json describeWindowLook() = 0;
    virtual void reopenSafe() = 0;
    virtual void checkForUpdates() = 0;
    virtual void menuItemChosen(const MenuItem& item) = 0;
    virtual void windowShouldClose(std::function<void(bool)> decide) = 0;
    virtual void filesDropped(const std::vector<std::string>& paths) = 0;
    // The one document file of a drag's URI list, if the drag is a document's.
    virtual std::optional<std::string> documentInDrop(const std::vector<std::string>& uris) = 0;

    // Gate runs.
    virtual GatePresets& gatePresets() = 0;
    // The gate's `--data` file, when it has one.
    virtual std::optional<std::string> gateData() const = 0;
    // The bridge's gate-only calls ("gateDocuments", "gateMenus"); answers exactly once.
    virtual void gateCall(const std::string& op, const Json& arg, ReplyFn reply) = 0;
    virtual void finishGate() = 0;
    virtual bool gateFinished() const = 0;
};

}  // namespace quorvane
