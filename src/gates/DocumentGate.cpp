/*
 * Runs the page, the document controller and the menus through a fixed chain of open, edit, save,
 * replace, send and reload scenarios, and puts what it observed into the app's report as one JSON
 * object. A step starts an asynchronous operation and passes the next step as its continuation, so
 * the order of the run is the nesting of the callbacks. A wait that runs out hands on false
 * instead of stopping the chain, so later scenarios still get their turn. The steps lean on what
 * earlier ones left behind: the bound document, its unsaved edits, the two working copies on disk
 * and the growing lists in the report. Moving a step therefore changes what the following ones
 * measure.
 */
#include "gates/DocumentGate.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include <glib.h>

#include "documents/Documents.h"
#include "menus/CommandMenus.h"
#include "platform/Files.h"
#include "platform/PrivateFolder.h"
#include "platform/Window.h"
#include "app/AppContext.h"

namespace quorvane {

namespace fs = std::filesystem;

namespace {

const char* const kDeleteFirst =
    "const d = __quorvaneDebug(); __quorvaneSelectByIds([d.objectIds[0]]); __quorvaneDeleteSelected(); return true";
const char* const kUndo = "__quorvaneUndo(); return true";
const char* const kPending = "return !!window.__quorvaneOpenReplacePending()";
const char* const kApply = "window.__quorvaneOpenReplaceApply(); return true";
const char* const kCancel = "window.__quorvaneOpenReplaceCancel(); return true";
// The name t is the argument that otherText() supplies. The page receives text and a file name but
// no path, which is what separates this from docs.open().
const char* const kOpenAsOther = "window.__quorvaneOpenQuorvaneText(t, 'Other.quorvane'); return true";
const char* const kOpenAsDropped = "window.__quorvaneOpenQuorvaneText(t, 'Dropped.quorvane'); return true";
// Counts the objects once a second and sends when two readings in a row agree and are above zero.
// Counts of 0, 0, 5, 5 stop at the second 5, because equal zeros do not qualify. After 120
// readings it sends anyway.
const char* const kFirstSend =
    "let n = -1; for (let i = 0; i < 120; i++) { const m = __quorvaneDebug().objectIds.length; "
    "if (m === n && m > 0) break; n = m; await new Promise((r) => setTimeout(r, 1000)); } "
    "return await window.__quorvaneTavrelAppSend({})";
const char* const kSecondSend = "return await window.__quorvaneTavrelAppSend({})";
const char* const kLinkId =
    "const l = (window.__quorvaneDocumentSettings ? window.__quorvaneDocumentSettings() : null); "
    "return l ? l.tavrelLink : null";

constexpr double kPoll = 0.25;
// The first question has number 0, so up to 82 are asked with 81 pauses between them: 81 times
// 0.25 s is 20.25 s, plus the time the page takes to answer.
constexpr int kPendingTries = 81;

// The path with symbolic links resolved as far as it exists, so it compares with what the
// document controller binds.
std::string standardized(const std::string& path) {
    // The error code overload keeps a file system error from throwing. The fallback only tidies
    // the path as text, so links stay unresolved in that case.
    std::error_code ec;
    fs::path p = fs::weakly_canonical(path, ec);
    return ec ? fs::path(path).lexically_normal().string() : p.string();
}

}  // namespace

// Describes one hand-over file and the scene it names without ever refusing: whatever cannot be
// read is left out or marked, so a report line exists for a broken envelope too.
Json envelopeSummary(const std::string& path) {
    Json out = Json::object();
    out["envelope"] = lastPathComponent(path);
    Json envelope;
    if (auto text = readWholeFile(path))
        if (auto parsed = parseJsonLimited(*text)) envelope = std::move(*parsed);
    // A default Json is null, so a missing file, text that does not parse and a top-level value
    // that is not an object all end here.
    if (!envelope.is_object()) {
        out["bad"] = "envelope";
        return out;
    }
    // Values are copied as found, whatever their type, and an absent key stays absent rather than
    // becoming null. For ids only the number is kept.
    for (const char* key : {"app", "linkId", "seq", "model"})
        if (envelope.contains(key)) out[key] = envelope[key];
    if (auto ids = envelope.find("ids"); ids != envelope.end() && ids->is_array()) out["ids"] = ids->size();
    const fs::path folder = fs::path(path).parent_path();
    auto model = envelope.find("model");
    bool inFolder = false;
    if (model != envelope.end() && model->is_string()) {
        const fs::path scene = folder / model->get<std::string>();
        // Compares the scene's parent with the envelope's folder after resolving both. A model of
        // "a.bin" passes; "../a.bin" and "sub/a.bin" do not, nor does an absolute path elsewhere,
        // because the / operator drops the left side when the right one is absolute.
        inFolder = standardized(scene.parent_path().string()) == standardized(folder.string());
        if (auto bytes = readWholeFile(scene.string())) {
            out["bytes"] = bytes->size();
            // The two bytes that open a gzip stream. The casts matter where char is signed: 0x8b
            // would read as -117 and never equal 139. When the scene cannot be read, both "bytes"
            // and "gzip" are missing from the summary.
            out["gzip"] = bytes->size() >= 2 && uint8_t((*bytes)[0]) == 0x1f && uint8_t((*bytes)[1]) == 0x8b;
        }
    }
    out["inFolder"] = inFolder;
    return out;
}

namespace {

// One run of the scenarios. Every continuation holds the run; once the gate has finished (its
// time limit, a dead web process) nothing more happens.
class DocumentGate : public std::enable_shared_from_this<DocumentGate> {
public:
    DocumentGate(AppContext& app, Documents& docs, CommandMenus& menus) : app(app), docs(docs), menus(menus) {}

    // The object must already be owned by a shared_ptr, or shared_from_this() throws.
    void start() {
        auto data = app.gateData();
        if (!data) {
            app.append("errors", "documents gate needs --data");
            app.finishGate();
            return;
        }
        if (!prepare(*data)) return;
        auto self = shared_from_this();
        // The condition may capture a bare this, because the timer that stores it stores self as
        // well. The outcome is ignored: if the page has not booted after 60 s the scenarios start
        // anyway and record what they find.
        wait(60, [this] { return app.pageBooted(); }, [self](bool) { self->grid(); });
    }

private:
    using Then = std::function<void(bool)>;

    // Held by reference, so all three must outlive the run, which lasts until the last pending
    // callback lets go of its self.
    AppContext& app;
    Documents& docs;
    CommandMenus& menus;
    // Collected here and copied to the report only in done(), so a run that ends early leaves no
    // partial result there.
    Json result = Json::object();
    std::string folder, first, other;

    bool over() const { return app.gateFinished(); }

    // Makes the folder and the two working copies. On false the gate is already finished, and the
    // caller must simply return.
    bool prepare(const std::string& data) {
        // A new folder of the user's own: a name in the shared temporary folder could be planted.
        int error = 0;
        auto made = PrivateFolder::make("quorvane-docgate-", error);
        if (!made) {
            app.append("errors", std::string("documents gate: no working folder: ") + g_strerror(error));
            app.finishGate();
            return false;
        }
        std::error_code ec;
        // Resolved before the file names are built from it, because isCurrent() compares plain
        // strings with the bound path. If the temporary folder were reached through a link, an
        // unresolved name could differ from the bound one for the same file.
        folder = standardized(*made);
        first = folder + "/First.quorvane";
        other = folder + "/Other.quorvane";
        // Read without blocking, so a FIFO or device given as the data is refused as a missing file.
        auto bytes = readWholeFile(data);
        // Both copies start with the same bytes. When the data cannot be read neither file is
        // created, and the run goes on to record the failed opens.
        for (const auto& copy : {first, other}) {
            fs::remove(copy, ec);
            if (bytes) writeFileAtomically(copy, *bytes, 0600);
        }
        // The renderer link writes its hand-over files inside the gate folder.
        g_setenv("TAVREL_LINK_ROOT", (folder + "/link").c_str(), TRUE);
        return true;
    }

    // --- local operations ---
    void script(const std::string& body, const Json& args, const std::function<void(std::optional<Json>)>& then) {
        // After the gate has finished the continuation is dropped, not called. Without a web view
        // it is called at once with no value, the same answer a failed script gives, so callers
        // cannot tell these two apart.
        if (over()) return;
        if (!app.web()) return then(std::nullopt);
        auto self = shared_from_this();
        app.web()->callAsync(body, args, [self, then](const ScriptResult& answer) {
            if (self->over()) return;
            then(answer.failed() ? std::nullopt : answer.value);
        });
    }
    void script(const std::string& body, std::function<void(std::optional<Json>)> then) {
        script(body, Json::object(), std::move(then));
    }

    void wait(double seconds, std::function<bool()> condition, Then then) {
        waitFrom(app.now(), seconds, std::move(condition), std::move(then));
    }
    // The start time travels along unchanged, so the limit covers the whole wait and not one poll.
    // The condition is tested before the limit: it is looked at once even for a zero limit, and a
    // condition that comes true just before the last late poll still counts. When it holds
    // already, the continuation runs before this call returns.
    void waitFrom(double begun, double seconds, const std::function<bool()>& condition, const Then& then) {
        if (over()) return;
        if (condition()) return then(true);
        if (app.now() - begun > seconds) return then(false);
        auto self = shared_from_this();
        app.platform().dispatch.after(kPoll, [self, begun, seconds, condition, then] {
            self->waitFrom(begun, seconds, condition, then);
        });
    }

    // The end of the gate is checked when the timer fires, since it may come during the pause.
    void pause(double seconds, const std::function<void()>& then) {
        auto self = shared_from_this();
        app.platform().dispatch.after(seconds, [self, then] {
            if (!self->over()) then();
        });
    }

    // Callers start with tries at 0. A failed script or an answer that is not a boolean counts as
    // "not pending yet" and is asked again.
    void pollPending(const Then& then, int tries) {
        auto self = shared_from_this();
        script(kPending, [self, then, tries](std::optional<Json> answer) {
            if (answer && answer->is_boolean() && answer->get<bool>()) return then(true);
            if (tries < kPendingTries) {
                return self->pause(kPoll, [self, then, tries] { self->pollPending(then, tries + 1); });
            }
            then(false);
        });
    }

    // Nanoseconds since 1970, or none; callers divide by 1e9 before comparing with app.now().
    static std::optional<int64_t> mtime(const std::string& path) { return Documents::diskDate(path); }
    // The SHA-256 of the file's bytes, or none when it cannot be read.
    static std::optional<std::string> digest(const std::string& path) {
        auto bytes = readWholeFile(path);
        if (!bytes) return std::nullopt;
        // GLib returns a newly allocated hexadecimal string, so it is copied into the std::string
        // first and then released with g_free().
        gchar* sum = g_compute_checksum_for_data(G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(bytes->data()),
                                                 bytes->size());
        std::string out = sum;
        g_free(sum);
        return out;
    }

    // --- what the scenarios look at ---
    bool isCurrent(const std::string& path) const { return docs.boundURL() == path; }
    // No window reads as unedited, so a wait for the mark to go away is also met when there is no
    // window.
    bool edited() const { return app.window() && app.window()->isEdited(); }
    size_t count(const std::string& kind) {
        // The contains() test keeps operator[] from adding an empty entry for an unknown kind. The
        // conditional yields a temporary copy, which the const reference keeps alive until the
        // function returns.
        const Json& list = app.report().values().contains(kind) ? app.report().values()[kind] : Json();
        return list.is_array() ? list.size() : 0;
    }
    // Looks through all lines of that kind, not just the newest, and needs the path spelled
    // exactly as it was reported.
    bool listed(const std::string& kind, const std::string& path) {
        if (!app.report().contains(kind) || !app.report()[kind].is_array()) return false;
        for (const auto& line : app.report()[kind])
            if (line.is_string() && line.get<std::string>() == path) return true;
        return false;
    }
    // Null means the menus hold no state for Grid, which the report must keep apart from an
    // unchecked false.
    Json checkedGrid() const {
        const auto& checked = menus.checked;
        auto it = checked.find("Grid");
        return it == checked.end() ? Json(nullptr) : Json(it->second);
    }
    bool hasToolsMenu() const {
        const auto& bar = menus.mainMenu();
        if (!bar) return false;
        for (const auto& item : bar->submenu)
            if (item.title == "Tools") return true;
        return false;
    }
    // Runs a page command and goes on when the page has answered it.
    void command(const std::string& name, const std::function<void()>& then) {
        // The string handed back is ignored, so a scenario judges a command by its effect and not
        // by its answer.
        if (over()) return;
        auto self = shared_from_this();
        menus.run(name, [self, then](const std::string&) {
            if (!self->over()) then();
        });
    }

    // --- the scenarios ---
    void grid() {
        auto self = shared_from_this();
        wait(5, [this] { return menus.checked.count("Grid") > 0; }, [self](bool) {
            self->result["gridCheck"]["before"] = self->checkedGrid();
            self->command("Grid", [self] {
                // Both values are recorded as they are, with no verdict: the command worked if
                // "before" and "after" differ.
                self->pause(2.2, [self] {
                    self->result["gridCheck"]["after"] = self->checkedGrid();
                    self->step1();
                });
            });
        });
    }

    void step1() {
        auto self = shared_from_this();
        // Set before the command runs, because the command itself carries no path.
        app.gatePresets().openURL = first;
        // The continuation is empty on purpose: the step goes on when First is bound, which can be
        // later than the page's answer.
        command("Open", [] {});
        wait(60, [this] { return isCurrent(first); }, [self](bool adopted) {
            self->result["openAdopted"] = adopted;
            Window* window = self->app.window();
            self->result["title"] = window ? window->title() : std::string();
            auto represented = window ? window->representedFile() : std::nullopt;
            // Only the last component is recorded, as the folder has a new name in every run.
            self->result["representedURL"] = represented ? Json(lastPathComponent(*represented)) : Json(nullptr);
            self->stepEdited();
        });
    }

    // Each edit waits for the window's mark to follow; every wait's outcome is recorded.
    void editThen(const char* body, bool mark, const std::function<void(bool)>& then) {
        // The script's own answer is ignored; what counts is whether the mark equals the expected
        // value within 4 s. A mark that already has this value passes at once, so the result
        // proves something only when the mark was the opposite before.
        auto self = shared_from_this();
        script(body, [self, mark, then](const std::optional<Json>&) {
            self->wait(4, [self, mark] { return self->edited() == mark; }, then);
        });
    }

    void stepEdited() {
        auto self = shared_from_this();
        result["editedDot"]["afterOpen"] = edited();
        // The mark should go on with the deletion, off with the undo, on with the second deletion
        // and off with the second undo. That alternation keeps a leftover mark from passing for a
        // new one.
        editThen(kDeleteFirst, true, [self](bool afterEdit) {
            self->result["editedDot"]["afterEdit"] = afterEdit;
            self->editThen(kUndo, false, [self](bool undoClears) {
                self->result["editedDot"]["undoClears"] = undoClears;
                self->editThen(kDeleteFirst, true, [self](bool editAgain) {
                    self->result["editedDot"]["editAgain"] = editAgain;
                    // The setting's mark only means something once the undo's has gone.
                    self->editThen(kUndo, false, [self](bool) { self->stepSetting(); });
                });
            });
        });
    }

    void stepSetting() {
        auto self = shared_from_this();
        // The same command runs twice, so the second run should bring the setting back to its
        // saved value and clear the mark without an undo.
        command("InferIntersections", [self] {
            self->wait(4, [self] { return self->edited(); }, [self](bool set) {
                self->result["settingDot"]["set"] = set;
                self->command("InferIntersections", [self] {
                    self->wait(4, [self] { return !self->edited(); }, [self](bool clears) {
                        self->result["settingDot"]["setBackClears"] = clears;
                        // The save needs an edit to write.
                        self->editThen(kDeleteFirst, true, [self](bool) { self->step2(); });
                    });
                });
            });
        });
    }

    void step2() {
        auto self = shared_from_this();
        auto before = mtime(first);
        size_t downloads = count("downloads");
        // The old date is taken before the pause. With more than a second between them the dates
        // differ even where they are kept in whole seconds: 10.2 and 10.9 would both read as 10.
        pause(1.1, [self, before, downloads] {
            // The save is over only when the page has confirmed it: a second save before that
            // would be refused as running, not as a conflict.
            auto outcome = std::make_shared<std::optional<bool>>();
            self->docs.save(false, [outcome](bool ok) { *outcome = ok; });
            // The outcome is shared because the save may answer after this wait has given up. No
            // answer within 30 s counts as a failed save through value_or(false).
            self->wait(30, [outcome] { return outcome->has_value(); }, [self, before, downloads, outcome](bool) {
                self->result["saveToCurrent"] = outcome->value_or(false) && self->listed("saved", self->first);
                // Read before the change on disk below, which moves the date by itself.
                self->result["mtimeMoved"] = self->mtime(self->first) != before;
                self->step2save(downloads);
            });
        });
    }

    void step2save(size_t downloads) {
        auto self = shared_from_this();
        size_t conflicts = count("conflicts");
        // Someone else changes First on disk: its date moves a minute ahead.
        if (auto date = mtime(first)) {
            // The 64-bit operand keeps the product, 60,000,000,000 ns, from overflowing a 32-bit
            // int.
            int64_t ns = *date + int64_t(60) * 1'000'000'000;
            struct timespec times[2];
            times[0].tv_sec = 0;
            // Leaves the access time as it is; only the second entry, the modification time,
            // changes.
            times[0].tv_nsec = UTIME_OMIT;
            // Splits nanoseconds into whole seconds and a rest: 1,700,000,060,500,000,000 becomes
            // 1,700,000,060 s and 500,000,000 ns.
            times[1].tv_sec = ns / 1'000'000'000;
            times[1].tv_nsec = ns % 1'000'000'000;
            (void)utimensat(AT_FDCWD, first.c_str(), times, 0);
        }
        // The contents, not the size: a save without an edit writes the same number of bytes.
        auto before = digest(first);
        docs.save(false, [self, conflicts, before, downloads](bool) {
            // This callback comes straight from the document controller and not through script()
            // or wait(), so it has to check for the end of the gate itself.
            if (self->over()) return;
            auto now = digest(self->first);
            // Exactly one new conflict and unchanged bytes are required. The test of before is
            // needed because two unreadable files would give two empty digests, which compare
            // equal.
            self->result["conflictRefused"] = self->count("conflicts") == conflicts + 1 && before && now == before;
            self->wait(4, [self] { return !self->edited(); }, [self, downloads](bool clears) {
                self->result["saveClearsDot"] = clears;
                // Compared with the count taken before the first save, so a download started by
                // either save shows.
                self->result["noPanelFile"] = self->count("downloads") == downloads;
                Json saved;
                if (auto text = readWholeFile(self->first))
                    if (auto parsed = parseJsonLimited(*text)) saved = std::move(*parsed);
                const Json* objects = nullptr;
                if (saved.is_object() && saved.contains("document") && saved["document"].is_object() &&
                    saved["document"].contains("objects"))
                    objects = &saved["document"]["objects"];
                // -1 stands for a file without a readable objects array, which differs from a
                // drawing saved with 0 objects.
                self->result["savedObjects"] = objects && objects->is_array() ? int64_t(objects->size()) : int64_t(-1);
                self->pause(4.2, [self] { self->step3(); });
            });
        });
    }

    // The page asks before an open replaces unsaved edits of another file, so the scenarios that
    // answer its question edit the drawing first.
    void step3() {
        auto self = shared_from_this();
        editThen(kDeleteFirst, true, [self](bool) { self->step3open(); });
    }

    void step3open() {
        auto self = shared_from_this();
        docs.open(other, false, 0);
        // Cancel is sent whether or not the question appeared; "replaceHeld" records which it was.
        // During the 2.5 s the question stays unanswered.
        pollPending([self](bool held) {
            self->result["replaceHeld"] = held;
            self->pause(2.5, [self] {
                self->script(kCancel, [self](const std::optional<Json>&) {
                    self->result["cancelKeepsCurrent"] = self->isCurrent(self->first);
                    self->step3b();
                });
            });
        }, 0);
    }

    // An unreadable file gives empty text, so the script always gets its argument t.
    Json otherText() const {
        auto text = readWholeFile(other);
        return Json{{"t", text ? *text : std::string()}};
    }

    void step3b() {
        auto self = shared_from_this();
        // Cancel left First bound with its edit, so this replacement has to ask as well. The text
        // arrives under the name of a real file next to First, and must not be bound to that file
        // just because the names match.
        script(kOpenAsOther, otherText(), [self](const std::optional<Json>&) {
            self->pollPending([self](bool pending) {
                self->script(kApply, [self, pending](std::optional<Json> applied) {
                    bool answered = applied && *applied == true;
                    self->wait(30, [self] { return !self->docs.binding(); }, [self, pending, answered](bool) {
                        // The binding is checked again after the pause, since the first look would
                        // miss one that is made late.
                        self->pause(2.5, [self, pending, answered] {
                            self->result["sameNameDropNotAdopted"] = pending && answered && !self->docs.binding();
                            self->step4();
                        });
                    });
                });
            }, 0);
        });
    }

    // The drawing is Other as the drop left it, clean: the page takes the file without a question.
    void step4() {
        auto self = shared_from_this();
        docs.open(other, false, 0);
        wait(60, [this] { return isCurrent(other); }, [self](bool adopted) {
            self->result["replaceAdopts"] = adopted;
            // Leaves an unsaved edit in Other, so the replacement in step5() raises the question.
            self->editThen(kDeleteFirst, true, [self](bool) { self->step5(); });
        });
    }

    void step5() {
        auto self = shared_from_this();
        script(kOpenAsDropped, otherText(), [self](const std::optional<Json>&) {
            self->pollPending([self](bool) {
                self->script(kApply, [self](const std::optional<Json>&) {
                    // The page replaces its document after the answer; give its identity time.
                    self->wait(30, [self] { return !self->docs.binding(); }, [self](bool cleared) {
                        self->result["foreignReplaceClears"] = cleared;
                        // The drawing should have no file at this point, so the save needs a name;
                        // the preset must be in place before save() is called.
                        self->app.gatePresets().saveName = "SavedAs.quorvane";
                        self->docs.save(false);
                        self->wait(30, [self] {
                            // Only the name is compared, because the folder it was saved in is not
                            // known here.
                            return self->docs.binding() && lastPathComponent(self->docs.binding()->url) == "SavedAs.quorvane";
                        }, [self](bool adopted) {
                            self->result["saveAsksThenAdopts"] = adopted;
                            auto date = self->mtime(self->other);
                            double age = date ? self->app.now() - double(*date) / 1e9 : -1;
                            // Other was last written in prepare(), so its age is that of the run.
                            // If the save had gone to Other by mistake, its date would be about a
                            // second old and fail the 5 s test; a missing file fails as well.
                            self->result["otherUntouched"] = date && age > 5;
                            if (adopted) {
                                std::error_code ec;
                                // Removed through its bound path, as it need not lie in the gate
                                // folder that done() deletes.
                                fs::remove(self->docs.binding()->url, ec);
                            }
                            self->tavrelStep();
                        });
                    });
                });
            }, 0);
        });
    }

    void tavrelStep() {
        if (!app.renderer().installed()) {
            result["tavrel"] = "not installed";
            return reloadStep();
        }
        auto self = shared_from_this();
        // Shared because the nested continuations fill it one after another, long after this
        // function has returned.
        auto tavrel = std::make_shared<Json>(Json::object());
        script(kFirstSend, [self, tavrel](std::optional<Json> firstSend) {
            (*tavrel)["first"] = firstSend ? *firstSend : Json(nullptr);
            // Waits for the report's line and not just the script's answer. The counts are totals
            // for the whole run: one after the first send, two after the second.
            self->wait(120, [self] { return self->count("tavrelSends") >= 1; }, [self, tavrel](bool one) {
                self->script(kSecondSend, [self, tavrel, one](std::optional<Json> secondSend) {
                    (*tavrel)["second"] = secondSend ? *secondSend : Json(nullptr);
                    self->wait(120, [self] { return self->count("tavrelSends") >= 2; }, [self, tavrel, one](bool two) {
                        (*tavrel)["landed"] = one && two;
                        Json sends = Json::array();
                        if (self->app.report().contains("tavrelSends"))
                            for (const auto& path : self->app.report()["tavrelSends"])
                                if (path.is_string()) sends.push_back(envelopeSummary(path.get<std::string>()));
                        (*tavrel)["sends"] = std::move(sends);
                        // The link id the page holds is recorded beside those in the envelopes, so
                        // the report shows whether they agree.
                        self->script(kLinkId, [self, tavrel](std::optional<Json> held) {
                            (*tavrel)["held"] = held && held->is_string() ? *held : Json(nullptr);
                            self->result["tavrel"] = *tavrel;
                            self->reloadStep();
                        });
                    });
                });
            });
        });
    }

    void reloadStep() {
        auto self = shared_from_this();
        // The new page is the one that reports another load; the whole reload may fit between
        // two polls, so the handshake's own flag going down and up again can pass unseen.
        const auto before = docs.pageLoad;
        if (app.web()) app.web()->reload();
        wait(5, [self] { return !self->docs.binding(); }, [self, before](bool letsGo) {
            self->result["reloadLetsGo"] = letsGo;
            // Both parts are needed: the booted flag alone could still be the old page's, and a
            // new load number alone does not say that the page is ready.
            self->wait(60, [self, before] { return self->app.pageBooted() && self->docs.pageLoad != before; },
                       [self](bool booted) {
                           self->result["reloadReboots"] = booted && self->hasToolsMenu();
                           self->done();
                       });
        });
    }

    void done() {
        bool found = false;
        // Both sides are resolved before comparing, so a recent item that spells the path through
        // a link still matches.
        const std::string wanted = standardized(first);
        for (const auto& item : docs.menuNeedsUpdate())
            if (item.payload.is_string() && standardized(item.payload.get<std::string>()) == wanted)
                found = true;
        result["recentHasFirst"] = found;
        // The result must be in the report before finishGate(), because after that the run does
        // nothing more.
        app.report()["result"] = result;
        PrivateFolder::remove(folder);
        app.finishGate();
    }
};

}  // namespace

void runDocumentGate(AppContext& app, Documents& docs, CommandMenus& menus) {
    // The local pointer is gone when this returns, usually long before the scenarios end; from
    // then on the pending callbacks alone keep the run alive.
    std::make_shared<DocumentGate>(app, docs, menus)->start();
}

}  // namespace quorvane
