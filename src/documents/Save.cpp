#include <cstdlib>
#include <map>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "documents/Documents.h"
#include "platform/Dialogs.h"
#include "platform/Files.h"
#include "app/AppContext.h"

namespace quorvane {

namespace {

// A text longer than a piece stays in the page and comes over a piece at a time, each cut before
// the second half of a surrogate pair: one answer carrying a 100 MB text held the main loop up for
// a quarter of a second while the engine handed it over.
constexpr int64_t kTextPiece = int64_t(4) << 20;  // UTF-16 code units
constexpr size_t kPiecesInFlight = 2;

const std::string kSaveTextScript =
    "const r = window.quorvaneHost ? await quorvaneHost.saveText() : { error: 'this page has no host API' };"
    "const piece = " + std::to_string(kTextPiece) + ";"
    "if (!r || typeof r !== 'object' || typeof r.text !== 'string' || r.text.length <= piece) return r;"
    "const t = r.text, cuts = [0];"
    "for (let c = piece; c < t.length; c += piece) {"
    " if ((t.charCodeAt(c - 1) & 0xfc00) === 0xd800) c--;"
    " cuts.push(c);"
    "}"
    "cuts.push(t.length);"
    "const key = Date.now().toString(36) + Math.random().toString(36).slice(2);"
    "(window.__quorvaneSavePieces ||= new Map()).set(key, t);"
    "const out = Object.assign({}, r);"
    "delete out.text;"
    "out.textKey = key;"
    "out.textCuts = cuts;"
    "return out;";
const char* const kTextPieceScript =
    "const m = window.__quorvaneSavePieces, t = m && m.get(k);"
    "if (typeof t !== 'string') return null;"
    "if (last) m.delete(k);"
    "return t.slice(a, b);";
const char* const kDropPiecesScript = "const m = window.__quorvaneSavePieces; if (m) m.delete(k); return true";
const char* const kMarkSavedScript = "return quorvaneHost.markSaved(s, n, o, k, l)";

int64_t integerOrZero(const Json& record, const char* key) {
    auto it = record.find(key);
    return (it != record.end() && it->is_number_integer()) ? it->get<int64_t>() : 0;
}

// A chosen path with its links resolved; a file that does not exist yet takes its folder's.
std::string resolvedDestination(const std::string& path) {
    if (g_file_test(path.c_str(), G_FILE_TEST_EXISTS)) return resolveLinks(path);
    return resolveLinks(parentFolder(path)) + "/" + lastPathComponent(path);
}

// A file its owner made read-only, or one this user may not write. The folder may still allow
// the replace, which is why this is asked of the file itself, as the desktop's editors do.
bool readOnly(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    return (st.st_mode & 0222) == 0 || ::access(path.c_str(), W_OK) != 0;
}

// The engine's words for a text longer than the longest it can make (about 1 GiB of document
// here), or for a page that ran out of memory making it.
bool tooLarge(const ScriptResult& result) {
    if (!result.error) return false;
    return result.error->find("Out of memory") != std::string::npos ||
           result.error->find("Invalid string length") != std::string::npos;
}

// The cuts of a text the page keeps for its pieces to be asked: rising from 0, within what the
// engine can hold; none when the answer names none or they do not read.
std::optional<std::vector<int64_t>> textCuts(const Json& answer) {
    auto key = answer.find("textKey");
    auto cuts = answer.find("textCuts");
    if (key == answer.end() || !key->is_string() || cuts == answer.end() || !cuts->is_array() || cuts->size() < 2)
        return std::nullopt;
    std::vector<int64_t> out;
    for (const Json& cut : *cuts) {
        if (!cut.is_number_integer() || (out.empty() ? cut.get<int64_t>() != 0 : cut.get<int64_t>() <= out.back()))
            return std::nullopt;
        out.push_back(cut.get<int64_t>());
    }
    // The engine's texts are shorter than 2^31 code units.
    if (out.back() >= (int64_t(1) << 31)) return std::nullopt;
    return out;
}

}  // namespace

// The pieces of a long text on their way over, and the answer they complete.
struct Documents::TextPieces {
    std::string key;
    std::vector<int64_t> cuts;
    size_t asked = 0;
    size_t taken = 0;
    std::map<size_t, std::string> early;  // pieces that came before the one to append next
    std::string text;
    PageText page;
    std::function<void(PageText)> done;
};

// One save from request to finish. Its flags let the page's answer, the user's choices and the
// time limit race without finishing it twice.
struct Documents::SaveRun {
    bool asNew = false;
    std::function<void(bool)> done;
    bool finished = false;
    bool answered = false;  // the page's text came
    bool written = false;   // the file is in place
    std::shared_ptr<const Bytes> text;  // the document's UTF-8, as the engine gave it
    int64_t serial = 0;
    int64_t objects = 0;
    int64_t skipped = 0;
    std::optional<std::string> load;
};

void Documents::save(bool asNew, std::function<void(bool)> done) {
    if (saving || !app) {
        if (done) done(false);
        return;
    }
    saving = true;
    auto run = std::make_shared<SaveRun>();
    run->asNew = asNew;
    run->done = std::move(done);

    auto alive = lifetime_.guard();
    app->platform().dispatch.after(kSaveLimit, [this, alive, run] {
        if (!alive || run->finished) return;
        // The limit is for the page. Once its text is here a sheet or panel waits on the user,
        // and once the file is written the save has succeeded whatever the page says after.
        if (run->written) return finish(run, true);
        if (run->answered) return;
        saveFailed("save: the page did not answer in 5 minutes", "Quorvane could not save",
                   "The page did not answer in 5 minutes. Nothing was written.");
        finish(run, false);
    });

    pageText([this, run](PageText page) {
        if (run->finished) return;
        run->answered = true;
        if (!page.text) {
            if (page.tooLarge)
                saveFailed("save: " + page.error, "Quorvane could not save",
                           "The document is too large to save. Nothing was written, and your changes are still here.");
            else saveFailed("save: " + page.error, "Quorvane could not save", page.error);
            return finish(run, false);
        }
        run->text = std::move(page.text);
        run->serial = page.serial;
        run->objects = page.objects;
        run->skipped = page.skipped;
        run->load = std::move(page.load);

        // Only the state the page still reports may go into the bound file: text of any other
        // (a new drawing, another document) asks where it goes.
        if (!run->asNew && binding_ && binding_->serial == run->serial && binding_->load == run->load &&
            pageReports(run->serial, run->load))
            changeCheck(run);
        else chooseDestination(run);
    });
}

void Documents::pageText(const std::function<void(PageText)>& done) {
    // The answer carries the whole document as one text.
    jsWithLongTexts(kSaveTextScript, [this, done](ScriptResult result) {
        PageText page;
        page.text = result.takeText("text");
        const std::optional<Json>& answer = result.value;
        auto cuts = !page.text && answer && answer->is_object() ? textCuts(*answer) : std::nullopt;
        bool complete = (page.text || cuts) && answer && answer->is_object() && answer->contains("serial") &&
                        (*answer)["serial"].is_number_integer();
        if (!complete) {
            page.text.reset();
            page.error = "the page did not answer";
            if ((page.tooLarge = tooLarge(result))) page.error = "the document is too large to save";
            else if (answer && answer->is_object())
                if (auto it = answer->find("error"); it != answer->end() && it->is_string()) page.error = it->get<std::string>();
            return done(std::move(page));
        }
        page.serial = (*answer)["serial"].get<int64_t>();
        page.objects = integerOrZero(*answer, "objects");
        page.skipped = integerOrZero(*answer, "skipped");
        if (auto it = answer->find("load"); it != answer->end() && it->is_string()) page.load = it->get<std::string>();
        if (!cuts) return done(std::move(page));
        auto pieces = std::make_shared<TextPieces>();
        pieces->key = (*answer)["textKey"].get<std::string>();
        pieces->cuts = std::move(*cuts);
        pieces->text.reserve(size_t(pieces->cuts.back()));
        pieces->page = std::move(page);
        pieces->done = done;
        askPieces(pieces);
    });
}

void Documents::askPieces(const std::shared_ptr<TextPieces>& pieces) {
    const size_t count = pieces->cuts.size() - 1;
    while (pieces->asked < count && pieces->asked - pieces->taken < kPiecesInFlight) {
        const size_t i = pieces->asked++;
        Json args = {{"k", pieces->key}, {"a", pieces->cuts[i]}, {"b", pieces->cuts[i + 1]}, {"last", i + 1 == count}};
        js(kTextPieceScript, args, [this, pieces, i, count](std::optional<Json> piece) {
            if (!pieces->done) return;  // a piece before this one failed
            if (!piece || !piece->is_string()) {
                js(kDropPiecesScript, {{"k", pieces->key}}, [](const std::optional<Json>&) {});
                PageText failed;
                failed.error = "the page did not answer";
                auto done = std::move(pieces->done);
                pieces->done = nullptr;
                return done(std::move(failed));
            }
            pieces->early[i] = std::move(piece->get_ref<std::string&>());
            for (auto next = pieces->early.find(pieces->taken); next != pieces->early.end();
                 next = pieces->early.find(pieces->taken)) {
                pieces->text += next->second;
                pieces->early.erase(next);
                ++pieces->taken;
            }
            if (pieces->taken < count) return askPieces(pieces);
            pieces->page.text = std::make_shared<StringBytes>(std::move(pieces->text));
            auto done = std::move(pieces->done);
            pieces->done = nullptr;
            done(std::move(pieces->page));
        });
    }
}

void Documents::changeCheck(const std::shared_ptr<SaveRun>& run) {
    const std::string target = binding_->url;
    // Any difference is another program's write: a date can be put back, and lands close to ours,
    // but the change time and the inode of a replace cannot.
    auto onDisk = diskStamp(target);
    const auto& stamp = binding_->diskStamp;
    if (!stamp || !onDisk || *onDisk == *stamp) return write(run, target);

    app->append("conflicts", target);
    if (gateRun()) return finish(run, false);
    Alert alert{"“" + displayName(target) + "” was changed by another application since you opened it.",
                "Saving here replaces those changes.",
                {"Save As…", "Cancel", "Save Anyway"}};
    auto alive = lifetime_.guard();
    app->platform().dialogs.sheet(alert, [this, alive, run, target](int button) {
        if (!alive || run->finished) return;
        if (button == 0) {
            app->platform().dispatch.async([this, alive, run] {
                if (alive && !run->finished) chooseDestination(run);
            });
        } else if (button == 2) {
            write(run, target);
        } else {
            finish(run, false);
        }
    });
}

void Documents::chooseDestination(const std::shared_ptr<SaveRun>& run) {
    const std::string proposed = binding_ ? lastPathComponent(binding_->url) : suggestedName + "." + kExtension;
    if (!gateRun()) {
        FilePanel request;
        request.title = run->asNew ? "Save As" : "Save";
        request.extensions = {kExtension};
        request.filterName = kDocumentsFilter;
        request.suggestedName = proposed;
        request.folder = panelFolder();
        auto alive = lifetime_.guard();
        app->platform().dialogs.savePanel(request, [this, alive, run](std::optional<std::string> path) {
            if (!alive || run->finished) return;
            if (!path || path->empty()) return finish(run, false);
            rememberPanelFolder(*path);
            write(run, resolvedDestination(*path));
        });
        return;
    }
    auto folder = gateDownloads();
    if (!folder) return finish(run, false);
    const std::string path = *folder + "/" + app->gatePresets().saveName.value_or(proposed);
    app->append("downloads", path);
    write(run, path);
}

void Documents::write(const std::shared_ptr<SaveRun>& run, const std::string& url) {
    const std::string name = displayName(url);
    if (readOnly(url)) return refuseReadOnly(run, url);
    // The disk's time is the worker's: a slow or stalled disk never holds the window up. The text
    // stays with the run, and goes with it on the main thread.
    auto written = std::make_shared<std::optional<DiskStamp>>();
    auto alive = lifetime_.guard();
    replaceInBackground(
        app->platform().dispatch, url, std::string_view(run->text->data(), run->text->size()),
        [this, alive, run, url, name, written](std::optional<ReplaceError> error) {
            if (!alive || run->finished) return;
            if (error) {
                app->append("errors", "save " + name + ": " + error->what());
                if (!gateRun()) app->platform().dialogs.sheet({"“" + name + "” could not be saved", error->what(), {}}, [](int) {});
                return finish(run, false);
            }
            saved(run, url, *written);
        },
        // What this write left on disk, before anyone else can touch it.
        [url, written] { *written = diskStamp(url); });
}

void Documents::saved(const std::shared_ptr<SaveRun>& run, const std::string& url, std::optional<DiskStamp> written) {
    run->written = true;
    run->text.reset();
    app->append("saved", url);
    Json args = {{"s", run->serial},
                 {"n", displayName(url)},
                 {"o", run->objects},
                 {"k", run->skipped},
                 {"l", run->load ? Json(*run->load) : Json(nullptr)}};
    js(kMarkSavedScript, args, [this, run, url, written](std::optional<Json> confirmed) {
        if (run->finished) return;
        // A page that has moved on to another document since its text was taken keeps that one
        // untitled: the file holds the earlier state.
        if (confirmed && confirmed->is_boolean() && confirmed->get<bool>() && pageReports(run->serial, run->load)) {
            setCurrent(url, run->serial, run->load);
            setStamp(written);
        }
        finish(run, true);
    });
}

void Documents::refuseReadOnly(const std::shared_ptr<SaveRun>& run, const std::string& url) {
    const std::string name = displayName(url);
    app->append("errors", "save " + name + ": the file is read-only");
    if (gateRun()) return finish(run, false);
    Alert alert{"“" + name + "” is read-only.",
                "Your changes cannot be saved to it. Save As… keeps them in a new file and leaves this one as it is.",
                {"Save As…", "Cancel"}};
    auto alive = lifetime_.guard();
    app->platform().dialogs.sheet(alert, [this, alive, run](int button) {
        if (!alive || run->finished) return;
        if (button != 0) return finish(run, false);
        app->platform().dispatch.async([this, alive, run] {
            if (alive && !run->finished) chooseDestination(run);
        });
    });
}

void Documents::finish(const std::shared_ptr<SaveRun>& run, bool ok) {
    if (run->finished) return;
    run->finished = true;
    saving = false;
    if (run->done) run->done(ok);
    std::vector<std::function<void(bool)>> waiting;
    waiting.swap(afterSave);
    for (auto& action : waiting) action(ok);
}

void Documents::saveFailed(const std::string& line, const std::string& sheetMessage, const std::string& sheetText) {
    app->append("errors", line);
    if (!gateRun()) app->platform().dialogs.sheet({sheetMessage, sheetText, {}}, [](int) {});
}

void Documents::saveItem() { save(false); }

void Documents::saveAsItem() { save(true); }

}  // namespace quorvane
