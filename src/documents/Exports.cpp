/*
 * Takes a download from its announcement to its final place. expectDownload queues what the page
 * announced; destination matches a download to it by name, settles the final path and gives the
 * engine a temporary one; finished moves the file over, and failed clears it away. finalURL ties
 * these steps together by download id, and its entries also reserve their names against other
 * downloads. The batch fields let one Save panel answer for several files.
 */
#include <algorithm>
#include <cerrno>
#include <gio/gio.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "documents/Documents.h"
#include "platform/Dialogs.h"
#include "platform/Files.h"
#include "app/AppContext.h"
#include "platform/PrivateFolder.h"

namespace quorvane {

namespace {

std::optional<std::string> text(const Json& record, const char* key) {
    auto it = record.find(key);
    if (it == record.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

bool exists(const std::string& path) {
    struct stat st {};
    // lstat looks at the name itself, so a symbolic link whose target is gone still counts as
    // taken.
    return ::lstat(path.c_str(), &st) == 0;
}

std::string newUUID() {
    gchar* uuid = g_uuid_string_random();
    std::string out = uuid;
    g_free(uuid);
    return out;
}

// Below this much room left, a download that failed is taken to have filled the disk.
constexpr unsigned long long kFullBelow = 1ull << 20;

// The engine reports a download it could not write as a cancelled load, whatever the disk said:
// the backend names a disk without room for it, and the folder it was being written in says
// more. Asked before the partial file goes.
std::string whyNotWritten(const std::string& temp, const std::string& engine) {
    const std::string full = "The disk is full. Nothing of the file was kept.";
    // The engine passes on only text, so the full disk is recognised by comparing with the
    // system's own message for that error.
    if (engine == g_strerror(ENOSPC)) return full;
    struct statvfs disk {};
    if (::statvfs(parentFolder(temp).c_str(), &disk) != 0)
        return errno == ENOENT ? "The folder it was being saved in was moved or removed." : "The download failed: " + engine + ".";
    if (disk.f_flag & ST_RDONLY) return "The disk is read-only. Nothing of the file was kept.";
    // Root may use the blocks that a file system holds back, other users may not, hence the two
    // counts. 200 blocks of 4096 bytes make 819,200, which is below the 1,048,576 limit and is
    // reported as a full disk.
    unsigned long long left = (unsigned long long)(::geteuid() == 0 ? disk.f_bfree : disk.f_bavail) * disk.f_frsize;
    if (left < kFullBelow) return full;
    return "The download failed: " + engine + ". Nothing of the file was kept.";
}

}  // namespace

// Lower case and without dots, to match what lowercaseExtension is compared with. A batch's file
// whose type is not listed here gets a Save panel of its own.
const std::vector<std::string> Documents::kExportExtensions = {
    "obj", "mtl", "stl", "3mf", "3dm", "usd",  "usda", "usdz",   "glb",      "gltf", "ply",  "svg", "dxf", "ai", "pdf",
    "png", "jpg", "zip", "step", "stp", "igs", "iges", "tavrel", "quorvane", "mp4",  "webm", "txt", "csv", "json"};

void Documents::expectDownload(const Json& info) {
    if (!info.is_object()) return;
    auto name = text(info, "name");
    // The name is the only thing that destination can match on, so an announcement without one is
    // dropped.
    if (!name) return;
    ExpectedDownload entry;
    entry.name = *name;
    if (auto purpose = text(info, "purpose")) entry.purpose = *purpose;
    entry.batch = text(info, "batch");
    if (auto link = info.find("link"); link != info.end() && link->is_object()) entry.link = *link;
    // Makes room before adding, so announcements that no download follows cannot pile up past 64;
    // the oldest goes first.
    if (expected.size() >= kExpectedLimit) expected.pop_front();
    expected.push_back(std::move(entry));
}

// `done` may be called before this returns, or later, once a Save panel is answered. An empty
// answer cancels the download.
void Documents::destination(uint64_t download, const std::string& suggested,
                            const std::function<void(std::optional<std::string>)>& done) {
    std::optional<ExpectedDownload> entry;
    // Compared with the name as suggested, before safeExportName changes it. The first match is
    // used and removed, so two announcements of one name serve two downloads in the order they
    // came.
    auto match = std::find_if(expected.begin(), expected.end(), [&](const ExpectedDownload& e) { return e.name == suggested; });
    if (match != expected.end()) {
        entry = std::move(*match);
        expected.erase(match);
    }

    // The renderer decides both paths of a link send, so there is no panel and no numbering.
    // tempFolder stays empty, which tells the later steps that there is no folder to remove.
    if (entry && entry->purpose == "tavrel-link") {
        auto send = entry->link && app ? app->renderer().sendPaths(*entry->link) : std::nullopt;
        if (!send) return done(std::nullopt);
        DownloadRecord record;
        record.url = send->scene;
        record.temp = send->part;
        record.link = entry->link;
        finalURL[download] = record;
        return done(record.temp);
    }

    const std::string name = safeExportName(suggested);
    auto noFreeName = [this, done](const std::string& taken) {
        app->append("errors", "download " + taken + ": no free name beside it");
        done(std::nullopt);
    };
    // Lands the file at `url` through a temporary file of its own, in a private folder beside
    // it so the final move stays on one file system.
    // A killed download's folder (and its partial file) is swept when the next one lands there.
    auto land = [this, download, done](const std::string& url, bool mayReplace, const std::string& wanted) {
        const std::string parent = parentFolder(url);
        StagingFolder::sweep(parent);
        DownloadRecord record;
        record.url = url;
        record.mayReplace = mayReplace;
        record.wanted = wanted;
        int error = 0;
        if (auto staging = StagingFolder::make(parent, error, StagingFolder::kDownloadPrefix)) {
            // Shared because the record is copied into finalURL below; the folder stays locked as
            // long as a copy of the record lives.
            record.staging = std::make_shared<StagingFolder>(std::move(*staging));
            record.tempFolder = record.staging->path();
            record.temp = record.tempFolder + "/" + newUUID();
        } else if (auto own = PrivateFolder::make("quorvane-download-", error)) {
            // Never a bare name in the shared temporary folder, where others could read it.
            record.tempFolder = *own;
            record.temp = record.tempFolder + "/" + newUUID();
        } else {
            app->append("errors", "download " + lastPathComponent(url) + ": no temporary folder: " + g_strerror(error));
            return done(std::nullopt);
        }
        // Registered before the path is handed out, since finished and failed look the download up
        // by its id and do nothing for its files without a record.
        finalURL[download] = record;
        done(record.temp);
    };

    // Gate runs must not stop at a panel: the file goes to the preset folder, or else to the
    // gate's own.
    if (gateRun()) {
        std::optional<std::string> chosen = app->gatePresets().downloadDir;
        if (chosen) g_mkdir_with_parents(chosen->c_str(), 0700);
        auto own = chosen ? chosen : gateDownloads();
        if (!own) return done(std::nullopt);
        const std::string folder = *own;
        // Names of downloads still in flight are not on disk yet, so they are passed in as well.
        // With "a.obj" on disk and "a 2.obj" in flight, this one gets "a 3.obj".
        auto path = unique(folder + "/" + name, landingNames());
        if (!path) return noFreeName(name);
        app->append("downloads", *path);
        return land(*path, false, folder + "/" + name);
    }

    const std::string ext = lowercaseExtension(name);
    bool exportType = std::find(kExportExtensions.begin(), kExportExtensions.end(), ext) != kExportExtensions.end();
    // entry->batch is tested first because two empty optionals compare equal, which would let a
    // file without a batch join one. The 30 seconds count from the panel's answer; files that land
    // later do not extend them.
    if (entry && entry->batch && batchID == entry->batch && batchDir && batchAt &&
        app->now() - *batchAt < kBatchWindow && exportType) {
        auto path = unique(*batchDir + "/" + name, landingNames());
        if (!path) return noFreeName(name);
        return land(*path, false, *batchDir + "/" + name);
    }

    // One question a batch: while its first file's panel is up, the others wait for the answer.
    if (entry && entry->batch && askingBatch == entry->batch && exportType) {
        // Only the choice of name is put off: the folder is unknown until the panel closes, so
        // unique runs then and sees what has been taken by that time.
        batchWaiting.push_back([this, name, land, done, noFreeName](std::optional<std::string> folder) {
            if (!folder) return done(std::nullopt);
            auto path = unique(*folder + "/" + name, landingNames());
            if (!path) return noFreeName(name);
            land(*path, false, *folder + "/" + name);
        });
        return;
    }

    // The previous batch's folder is forgotten before the user is asked, so a cancelled panel
    // leaves none behind for later files to land in.
    batchDir.reset();
    batchID.reset();
    batchAt.reset();
    FilePanel request;
    request.title = "Save";
    request.suggestedName = name;
    request.folder = panelFolder();
    std::optional<std::string> batch = entry ? entry->batch : std::nullopt;
    // A download without a batch leaves askingBatch alone, as another batch's panel may still be
    // up.
    if (batch) askingBatch = batch;
    auto alive = lifetime_.guard();
    app->platform().dialogs.savePanel(request, [this, alive, batch, land, done](std::optional<std::string> path) {
        if (!alive) return;
        std::vector<std::function<void(std::optional<std::string>)>> waiting;
        if (batch && askingBatch == batch) {
            askingBatch.reset();
            // Swapped into a local list so that batchWaiting is already empty when the callbacks
            // run.
            waiting.swap(batchWaiting);
        }
        if (!path || path->empty()) {
            done(std::nullopt);
            // A cancelled panel answers for the whole batch: the waiting files are cancelled too,
            // without asking again.
            for (auto& file : waiting) file(std::nullopt);
            return;
        }
        rememberPanelFolder(*path);
        batchDir = parentFolder(*path);
        // Empty for a single download, so later files are not taken to belong with it.
        batchID = batch;
        batchAt = app->now();
        batchLanded = 0;
        // The dialog asked before replacing a file that was there; a file that appears later
        // was never offered for replacing.
        struct stat st {};
        land(*path, ::lstat(path->c_str(), &st) == 0, *path);
        // Comes after the first file's land, whose record then holds its name. If the panel chose
        // "part.obj", a waiting file also called "part.obj" becomes "part 2.obj".
        for (auto& file : waiting) file(batchDir);
    });
}

void Documents::notifyExported(const std::string& url) {
    if (gateRun()) return;
    const std::string folder = parentFolder(url);
    const bool inBatch = batchDir && *batchDir == folder && batchID;
    // Raised before it is used: a batch's first file gives 1 and is named in the text, the third
    // gives 3 and the text tells the number instead.
    const std::size_t count = inBatch ? ++batchLanded : 1;
    // One notification a batch, counting its files as they land.
    std::string body = count > 1 ? std::to_string(count) + " files were saved in “" + displayName(folder) + "”."
                                 : "“" + displayName(url) + "” was saved in “" + displayName(folder) + "”.";
    app->platform().app.notify("export", "Export finished", body);
}

std::optional<std::string> Documents::gateDownloads() {
    // The kept folder is checked again at each call and replaced if it is no longer private. A
    // failed attempt stores none, so the next call tries afresh.
    if (gateDownloads_ && PrivateFolder::isPrivate(*gateDownloads_)) return gateDownloads_;
    int error = 0;
    gateDownloads_ = PrivateFolder::make("quorvane-gate-downloads-", error);
    if (!gateDownloads_) app->append("errors", std::string("no folder for the gate's downloads: ") + g_strerror(error));
    return gateDownloads_;
}

void Documents::finished(uint64_t download) {
    auto it = finalURL.find(download);
    if (it == finalURL.end()) return;
    DownloadRecord record = std::move(it->second);
    // Taken out before place runs, which asks landingNames for names in flight and should not find
    // this download's own among them. A second report for the same id then finds nothing and
    // returns.
    finalURL.erase(it);
    const std::string name = lastPathComponent(record.url);

    auto failure = [&](const std::string& description) {
        // The file goes before the folder, since g_rmdir removes only an empty one.
        g_unlink(record.temp.c_str());
        if (!record.tempFolder.empty()) g_rmdir(record.tempFolder.c_str());
        app->append("errors", "save " + name + ": " + description);
        if (!gateRun()) app->platform().dialogs.sheet({"“" + name + "” could not be saved", description, {}}, [](int) {});
    };

    // place may have changed record.url to a free number, so the steps after it read the path from
    // the record again.
    if (auto placed = place(record)) return failure(*placed);
    if (!record.tempFolder.empty()) g_rmdir(record.tempFolder.c_str());
    app->append("saved", record.url);
    // An ordinary export ends here. A link send goes on to write an envelope for the scene, which
    // is already in place by then.
    if (!record.link) return notifyExported(record.url);

    std::string envelope;
    try {
        envelope = app->renderer().writeEnvelope(record.url, *record.link);
    } catch (const std::exception& e) {
        return failure(e.what());
    }
    app->append("tavrelSends", envelope);
    if (gateRun()) return;
    auto alive = lifetime_.guard();
    app->renderer().open(envelope, [this, alive](bool ok, const std::string& why) {
        if (!alive || ok) return;
        app->platform().dialogs.sheet({"Tavrel could not take the scene", why, {}}, [](int) {});
    });
}

// Changes record.url when the file lands under another number. An empty result means success.
std::optional<std::string> Documents::place(DownloadRecord& record) {
    if (record.mayReplace || record.link) {
        // A rename when both are on one file system, which replaces the old file in one step;
        // a copy otherwise.
        GFile* from = g_file_new_for_path(record.temp.c_str());
        GFile* to = g_file_new_for_path(record.url.c_str());
        GError* error = nullptr;
        bool moved = g_file_move(from, to, GFileCopyFlags(G_FILE_COPY_OVERWRITE | G_FILE_COPY_NOFOLLOW_SYMLINKS),
                                 nullptr, nullptr, nullptr, &error);
        g_object_unref(from);
        g_object_unref(to);
        if (moved) return std::nullopt;
        // Copied, because g_error_free releases the message along with the error.
        std::string description = error && error->message ? error->message : "the file could not be moved into place";
        if (error) g_error_free(error);
        return description;
    }
    // The name is only taken when the file lands: one that appeared since it was chosen (another
    // download, another program) is kept, and this file takes the next free number.
    const std::string wanted = record.wanted.empty() ? record.url : record.wanted;
    // A name found free can be taken again before the move, so the search and the move are
    // repeated, up to 100 times.
    for (int attempt = 0; attempt < kPlaceAttempts; ++attempt) {
        int code = moveWithoutReplacing(record.temp, record.url);
        if (code == 0) return std::nullopt;
        // Another number helps only against a name that is taken; any other error would come back,
        // so it is reported at once.
        if (code != EEXIST) return std::string(g_strerror(code));
        // Numbers from the name first asked for. If "a 2.obj" was chosen for "a.obj" and has since
        // been taken, the next try is "a 3.obj" and not "a 2 2.obj".
        auto next = unique(wanted, landingNames());
        if (!next) break;
        record.url = *next;
    }
    return std::string("no free name beside it");
}

void Documents::failed(uint64_t download, const std::string& description, bool cancelled) {
    auto it = finalURL.find(download);
    if (it == finalURL.end()) {
        // A download stopped on purpose (no place for it, a panel cancelled) is not a failure.
        if (cancelled) return;
        // No record means no file name to show, so the message is a general one.
        app->append("errors", "download failed: " + description);
        if (!gateRun()) app->platform().dialogs.sheet({"The file could not be saved", description, {}}, [](int) {});
        return;
    }
    DownloadRecord record = std::move(it->second);
    finalURL.erase(it);
    // Removing the partial file would give its room back, and a full disk would no longer look
    // full.
    const std::string why = cancelled ? "" : whyNotWritten(record.temp, description);
    g_unlink(record.temp.c_str());
    if (!record.tempFolder.empty()) g_rmdir(record.tempFolder.c_str());
    // A download stopped on purpose has its partial file and folder removed like a failed one, but
    // nothing is logged or shown.
    if (cancelled) return;
    const std::string name = displayName(record.url);
    app->append("errors", "save " + name + ": " + why);
    if (!gateRun()) app->platform().dialogs.sheet({"“" + name + "” could not be saved", why, {}}, [](int) {});
}

std::vector<std::string> Documents::landingNames() const {
    std::vector<std::string> names;
    // The final paths, not the temporary ones: these files are not there yet, so a look at the
    // disk alone would call their names free.
    for (const auto& [download, record] : finalURL) names.push_back(record.url);
    return names;
}

// Only finds a name and reserves nothing; place still has to cope with one that is taken in the
// meantime.
std::optional<std::string> Documents::unique(const std::string& url, const std::vector<std::string>& taken) {
    auto free = [&taken](const std::string& path) {
        return !exists(path) && std::find(taken.begin(), taken.end(), path) == taken.end();
    };
    if (free(url)) return url;
    const std::string folder = parentFolder(url);
    const std::string name = lastPathComponent(url);
    auto dot = name.find_last_of('.');
    // The number goes before the last dot, so "a.tar.gz" gives "a.tar 2.gz". A name whose only dot
    // comes first has no extension: ".notes" gives ".notes 2".
    bool hasExtension = dot != std::string::npos && dot != 0;
    const std::string stem = hasExtension ? name.substr(0, dot) : name;
    const std::string extension = hasExtension ? name.substr(dot) : "";
    for (int n = 2; n <= kUniqueLimit; ++n) {
        std::string candidate = folder + "/" + stem + " " + std::to_string(n) + extension;
        if (free(candidate)) return candidate;
    }
    return std::nullopt;
}

}  // namespace quorvane
