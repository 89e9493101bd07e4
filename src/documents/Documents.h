#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/AtomicReplace.h"
#include "platform/Files.h"
#include "platform/Json.h"
#include "platform/Lifetime.h"
#include "platform/MenuItem.h"
#include "platform/StagingFolder.h"
#include "app/AppContext.h"

namespace quorvane {

// The one controller of which file, if any, the page's document belongs to. It learns about the
// page's document only from the identity the page pushes, and binds the document to a file only
// when the page confirms it is the document that was opened or saved. Made by the delegate on
// first use; lives as long as the process.
class Documents : public DocumentActions {
public:
    explicit Documents(AppContext* app);
    ~Documents() override;
    Documents(const Documents&) = delete;
    Documents& operator=(const Documents&) = delete;

    // An open handed to the page and not yet confirmed by its identity.
    struct PendingOpen {
        std::string tag;
        std::string url;  // a resolved path
        double started = 0;
    };

    AppContext* const app;  // the context outlives its companions
    // What a file looked like when it was bound or last written. Another program's write moves
    // the change time and, through a replace, the inode; neither can be set back.
    struct DiskStamp {
        int64_t modified = 0;  // nanoseconds since 1970
        int64_t changed = 0;   // the inode's change time, nanoseconds since 1970
        uint64_t device = 0;
        uint64_t inode = 0;
        int64_t size = 0;
        bool operator==(const DiskStamp&) const = default;
    };
    // The file the page's document belongs to: which page document (serial, load) and how the
    // file looked on disk.
    struct Binding {
        std::string url;  // the bound file's path
        std::optional<int64_t> serial;
        std::optional<std::string> load;
        std::optional<int64_t> diskDate;  // nanoseconds since 1970
        std::optional<DiskStamp> diskStamp;
    };
    // None while the document is untitled.
    const std::optional<Binding>& binding() const { return binding_; }
    std::optional<std::string> boundURL() const { return binding_ ? std::optional(binding_->url) : std::nullopt; }
    std::optional<std::string> pageLoad;
    std::optional<int64_t> pageSerial;  // the last serial the page reported
    bool restoring = true;
    std::vector<std::function<void(bool)>> afterSave;
    std::optional<PendingOpen> pendingTag;
    std::vector<std::string> queued;
    bool saving = false;
    bool askingToSave = false;
    bool edited = false;
    std::vector<std::string> gateRecents;
    std::string suggestedName = kUntitledName;
    bool relaunchChecked = false;

    static constexpr const char* kUntitledName = "Quorvane_project";
    static constexpr const char* kExtension = "quorvane";
    static constexpr const char* kPanelFolderKey = "lastPanelFolder";
    // The name the Save and Open panels give the document type.
    static constexpr const char* kDocumentsFilter = "Quorvane documents";
    // The Import item's file types, in menu order.
    static const std::vector<std::string> kImportTypes;
    // How long an unconfirmed open stays pending, in seconds.
    static constexpr double kPendingLapse = 600.0;
    // How long a save waits for the page's text, in seconds.
    static constexpr double kSaveLimit = 300.0;
    // Retries of an open while the page restores its session, 0.25 s apart.
    static constexpr int kRestoreWaits = 1200;

    // --- state and identity ---
    // One identity record from the page's state push.
    void pageIdentity(const Json& record) override;
    // Binds to `url` with this serial and load (the last reported load when none) and no stamp
    // yet, or unbinds.
    void setCurrent(const std::optional<std::string>& url, std::optional<int64_t> serial,
                    const std::optional<std::string>& load);
    // What the bound file looks like on disk: as a write left it, or as it is now.
    void setStamp(std::optional<DiskStamp> stamp);
    void stampFromDisk();
    // The page is going away (a reload, a new load, a crash): nothing stays bound or pending, and
    // the next page restores its session before anything opens.
    void pageGoing();
    // The file's modification time in nanoseconds since 1970, or none when it cannot be read.
    static std::optional<int64_t> diskDate(const std::string& path);
    // The file's stamp, or none when it cannot be read.
    static std::optional<DiskStamp> diskStamp(const std::string& path);
    // Runs `script` in the page with `args` as locals; no value on failure or without a page.
    void js(const std::string& script, const Json& args, const std::function<void(std::optional<Json>)>& done);
    // The same for an answer that may carry the whole document: the whole result, long texts
    // as the engine's bytes; an error on failure or without a page.
    void jsWithLongTexts(const std::string& script, const std::function<void(ScriptResult)>& done);
    // Whether the page says its document has unsaved changes.
    void editedNow(const std::function<void(bool)>& done);
    // A file name made from any text.
    static std::string safeName(const std::string& text);
    // An export's file name made from the name the page suggested; a cut keeps the extension.
    static std::string safeExportName(const std::string& suggested);

    // --- opening ---
    // Hands one file to the page; `waited` counts retries while the page restores (0 for callers).
    // `changesPutAside`: the user has agreed that unsaved changes go (a revert asks first).
    void open(const std::string& url, bool fromPanel, int waited, bool changesPutAside = false);
    // The page has booted its menus: the first queued open goes ahead, the rest are dropped.
    void openQueued();
    // The Open panel for these extensions; `fromPage` when the page asked for it.
    void panel(const std::vector<std::string>& types, bool fromPage);
    // Files the user picked in the page's own file input.
    void pagePicked(const std::vector<std::string>& urls);
    // The bridge call "openPanel": documents and importable files, on the page's behalf.
    void openPanelForPage() override;

    // --- saving ---
    // Saves the page's document; `done` (optional) hears once whether a file was written.
    void save(bool asNew, std::function<void(bool)> done = {}) override;
    // Writes `data` over `url` so that the file holds either its old or its new bytes, never a
    // mixture, keeping its permission bits: the one atomic replace of platform/AtomicReplace.h.
    // Throws ReplaceError.
    static void coordinatedReplace(const std::string& url, std::string_view data) { replaceAtomically(url, data); }

    // --- menu actions ---
    // A chosen item of the bar whose target is the documents, by its action.
    void menuAction(const MenuItem& item) override;
    void openItem();
    void importItem();
    void saveItem();
    void saveAsItem();

    // --- asking to save, reverting ---
    // Before a close, a quit or a reopen: `done(true)` means go ahead (not edited, saved, or
    // not to be saved), `done(false)` means stop. Called exactly once.
    void askToSaveIfEdited(const std::function<void(bool)>& done);
    // Throws the page's edits away by opening the bound file again, after the user agrees.
    void revertItem();

    // --- recent documents ---
    // Notes a document as recently used: our own list, and the desktop's recently-used list.
    void noteRecent(const std::string& url);
    // The list as stored, most recent first, files that are gone included.
    std::vector<std::string> storedRecents() const;
    // The listed files that still exist, in order.
    std::vector<std::string> recents() const;
    // The Open Recent submenu as it is about to open.
    std::vector<MenuItem> menuNeedsUpdate() const;
    void openRecent(const MenuItem& item);
    void clearRecents();
    static constexpr size_t kRecentLimit = 10;

    // --- session memory ---
    // At a confirmed quit: keeps a copy of the page's document and a record of the bound file,
    // so the next launch can bind the restored document again. `done` is called exactly once.
    void rememberAtQuit(std::function<void()> done);
    // The page has finished restoring for the first time: the file bound at the last quit is
    // bound again when the restored document is provably that file's.
    void readoptAfterLaunch(int64_t serial, const std::optional<std::string>& load);
    // Where the session copy lives; its folder is made on the way.
    std::string sessionCopyURL() const;
    // Whether two document texts hold the same document, ignoring what changes at every save.
    static bool sameDocument(std::string_view text, std::string_view data);
    // How long a quit waits for the page's text before it goes ahead without a record, seconds.
    static constexpr double kQuitLimit = 10.0;

    // --- export downloads ---
    // A download the page announced before starting it.
    struct ExpectedDownload {
        std::string name;
        std::string purpose = "file";
        std::optional<std::string> batch;
        std::optional<Json> link;  // a renderer send's link request
    };
    // A download in flight: the engine writes `temp`, which moves to `url` when complete.
    struct DownloadRecord {
        std::string url;
        std::string temp;
        std::optional<Json> link;
        std::string tempFolder;  // made for this download; removed with it
        // Holds `tempFolder` locked while the download lives, so a sweep leaves it alone.
        std::shared_ptr<StagingFolder> staging;
        bool mayReplace = false;  // the user chose to replace the file that was at `url`
        std::string wanted;       // the name asked for, before any number was put to it
    };
    std::map<uint64_t, DownloadRecord> finalURL;
    std::optional<std::string> batchDir;
    std::optional<std::string> batchID;
    std::optional<double> batchAt;
    // The batch whose first file's Save panel is up; its other files wait for that answer and
    // hear the folder it chose, or none when it was cancelled.
    std::optional<std::string> askingBatch;
    std::vector<std::function<void(std::optional<std::string>)>> batchWaiting;
    size_t batchLanded = 0;  // files of the current batch that landed, for its notification
    std::deque<ExpectedDownload> expected;
    static const std::vector<std::string> kExportExtensions;
    static constexpr size_t kExpectedLimit = 64;
    // How long after its Save panel a batch's files land beside the first without asking.
    static constexpr double kBatchWindow = 30.0;

    // The bridge call "expectDownload": `info` holds `name`, `purpose`, `batch`, `link`.
    void expectDownload(const Json& info) override;
    // Where `download` goes: `done` gets the temporary path to write, or none to cancel it.
    void destination(uint64_t download, const std::string& suggested, const std::function<void(std::optional<std::string>)>& done);
    void finished(uint64_t download);
    // Tells the desktop an export is in place; a batch's files share one notification.
    void notifyExported(const std::string& url);
    // The engine gave up on `download` with `description`; `cancelled` when it was stopped on
    // purpose. A failure names the file and what went wrong, and leaves nothing of it behind.
    void failed(uint64_t download, const std::string& description, bool cancelled);
    // A free name next to `url`: `url` itself, else "name 2.ext", "name 3.ext", …, skipping names
    // that exist and those in `taken`; none only when a million are taken.
    static std::optional<std::string> unique(const std::string& url, const std::vector<std::string>& taken = {});

    // --- gate runs ---
    // What the binding and the window show, for gate scripts; `presets` may set the gate's
    // open file ("openURL") and save name ("saveName").
    Json gateDocuments(const Json& presets);

private:
    // The page's document as its "saveText" gives it: the engine's UTF-8 bytes and the page
    // document they were taken from. Without `text`, `error` says why the page gave none.
    struct PageText {
        std::shared_ptr<const Bytes> text;
        int64_t serial = 0;
        int64_t objects = 0;
        int64_t skipped = 0;
        std::optional<std::string> load;
        std::string error;
        bool tooLarge = false;  // longer than the longest text the engine can make
    };
    void pageText(const std::function<void(PageText)>& done);
    // A long text the page keeps comes over in pieces; the whole of it completes the answer.
    struct TextPieces;
    void askPieces(const std::shared_ptr<TextPieces>& pieces);
    struct SaveRun;
    void chooseDestination(const std::shared_ptr<SaveRun>& run);
    void changeCheck(const std::shared_ptr<SaveRun>& run);
    void write(const std::shared_ptr<SaveRun>& run, const std::string& url);
    // The file is in place: the page hears it is saved, and the binding moves to it.
    void saved(const std::shared_ptr<SaveRun>& run, const std::string& url, std::optional<DiskStamp> written);
    // The sheet that refuses a read-only file and offers Save As….
    void refuseReadOnly(const std::shared_ptr<SaveRun>& run, const std::string& url);
    void finish(const std::shared_ptr<SaveRun>& run, bool ok);
    void saveFailed(const std::string& line, const std::string& sheetMessage, const std::string& sheetText);
    bool gateRun() const;
    // An open of a missing or unreadable file, a folder, a pipe or a device is refused with an
    // alert that names the file and says why; true when refused.
    bool refuseUnopenable(const std::string& path);
    // Whether the page's last identity is this state of its document (true before any).
    bool pageReports(int64_t serial, const std::optional<std::string>& load) const;
    // Where a Save or Open panel starts with no bound file: the folder last chosen in one, else
    // the user's Documents folder.
    std::string panelFolder() const;
    void rememberPanelFolder(const std::string& chosen);
    void forgetRecent(const std::string& path);
    void storeRecents(const std::vector<std::string>& list);
    // Where the downloads in flight will land: no second download takes one of these names.
    std::vector<std::string> landingNames() const;
    // The gate run's own folder for its saves and downloads, made on first use; none (and an
    // error line) when it cannot be made.
    std::optional<std::string> gateDownloads();
    std::optional<std::string> gateDownloads_;
    // Moves a finished download into place; the error's description when it could not.
    std::optional<std::string> place(DownloadRecord& record);
    static constexpr int kUniqueLimit = 1'000'000;
    static constexpr int kPlaceAttempts = 100;

    std::optional<Binding> binding_;
    Lifetime lifetime_;
};

}  // namespace quorvane
