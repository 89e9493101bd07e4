/*
 * Follows downloads from the page's announcement to the finished file. The tests play the engine:
 * they announce a download, ask where it goes, write bytes to the temporary path they are given
 * and report the end. The destination comes from the save dialog, a running batch, the gate folder
 * or a renderer link, and a record kept under the download's id carries it to the finish. The
 * checks cover names that are already taken, what is left in the folder afterwards, and the sheets
 * and report lines for failures.
 */
#include <filesystem>

#include <glib.h>

#include "documents/DocumentsFixture.h"
#include "platform/PrivateFolder.h"
#include "renderer/Tavrel.h"

using namespace quorvane;
using quorvane::testing::DocumentsFixture;

namespace {

// Lower case matters: the same id in capitals is refused in a test below.
const std::string kLinkId = "0f8fad5b-d9cb-469f-a165-70867728950e";

class ExportsTest : public DocumentsFixture {
protected:
    void SetUp() override {
        DocumentsFixture::SetUp();
        // Puts the link folders inside the test's own folder, and does so before any launch.
        fake.env["TAVREL_LINK_ROOT"] = path("links");
    }
    // Asks where download `id` goes; answers the temporary path, or none.
    std::optional<std::string> ask(uint64_t id, const std::string& suggested) {
        // Starts with a marker text because an empty optional is a real answer here, meaning that
        // the download is cancelled. The check below could not otherwise tell that from a callback
        // that never ran.
        std::optional<std::string> answer = std::string("no answer");
        docs->destination(id, suggested, [&answer](std::optional<std::string> temp) { answer = temp; });
        EXPECT_NE(answer, std::optional<std::string>("no answer")) << "answered at once on the fakes";
        return answer;
    }
    // The engine wrote `bytes` to the temporary file and finished.
    void complete(uint64_t id, const std::string& temp, const std::string& bytes = "scene") {
        // The bytes have to be in place before the finish is reported, and the queue is run
        // afterwards so that the caller sees the end result.
        writeFile(temp, bytes);
        docs->finished(id);
        fake.dispatch.runDue();
    }
    void expect(const Json& info) { docs->expectDownload(info); }
    // Announces a scene for the renderer. `seq` ends up in the file names: 1 gives "send-1.tavrel"
    // for the model and "send-1.tavrellink" for the envelope.
    Json send(int seq, const std::string& linkId = kLinkId) {
        return {{"name", "scene.tavrel"},
                {"purpose", "tavrel-link"},
                {"link", {{"linkId", linkId}, {"seq", seq}, {"docName", "Part"}, {"ids", {"a"}}}}};
    }
    std::string linkFolder() const { return path("links/" + kLinkId); }
    void installRenderer() {
        // Makes the renderer count as installed; without this entry a send ends with the sheet
        // that says it is not.
        fake.workspace.applications[Tavrel::kDesktopId] = {"/usr/share/applications/korrin.tavrel.desktop"};
    }
};

TEST_F(ExportsTest, AnUnannouncedDownloadAsksWithTheSaveDialogUnderASafeName) {
    launch();
    std::string bound = path("Doc.quorvane");
    writeFile(bound, "{}");
    docs->setCurrent(bound, 1, std::string("L1"));
    fake.dialogs.saveAnswers.push_back(path("Chosen.stl"));
    // The path part goes first, leaving "..model.stl", and then the leading dots, leaving
    // "model.stl".
    auto temp = ask(1, "../we:ird/..model.stl");
    ASSERT_EQ(fake.dialogs.savePanels.size(), 1u);
    EXPECT_EQ(fake.dialogs.savePanels[0].suggestedName, "model.stl");
    EXPECT_EQ(fake.dialogs.savePanels[0].folder, folder) << "opens in the bound file's folder";
    ASSERT_TRUE(temp);
    // One step up from the temporary file is the private folder, two steps up the folder that was
    // chosen.
    EXPECT_EQ(parentFolder(parentFolder(*temp)), folder) << "a private folder beside the destination";
    // `rfind` with position 0 can match only at the start, so this tests for the prefix.
    EXPECT_NE(lastPathComponent(parentFolder(*temp)).rfind(".quorvane-download-", 0), std::string::npos);

    complete(1, *temp, "solid");
    EXPECT_EQ(readFile(path("Chosen.stl")), "solid");
    EXPECT_EQ(lines("saved"), Json::array({path("Chosen.stl")}));
    // The listing includes hidden entries, so a private folder left behind would show up here.
    EXPECT_EQ(listing(folder), (std::vector<std::string>{"Chosen.stl", "Doc.quorvane", "web"})) << "nothing left behind";
    EXPECT_TRUE(docs->finalURL.empty());
}

// A download killed with the app leaves its private folder and partial file; the next download
// that lands in that folder sweeps them, and never a live download's folder.
TEST_F(ExportsTest, AKilledDownloadsFolderIsSweptByTheNextOneThere) {
    launch();
    // The name has the prefix of the app's own download folders, which makes it look like one left
    // over from an earlier run.
    const std::string killed = folder + "/.quorvane-download-Zz9Yy8";
    ASSERT_EQ(::mkdir(killed.c_str(), 0700), 0);
    writeFile(killed + "/part", "half a model");
    fake.dialogs.saveAnswers.push_back(path("First.stl"));
    auto first = ask(1, "first.stl");
    ASSERT_TRUE(first);
    EXPECT_FALSE(g_file_test(killed.c_str(), G_FILE_TEST_EXISTS)) << "the killed download's folder went";
    // Gives the running download some content, so that a sweep which took its folder by mistake
    // would be noticed.
    writeFile(*first, "so far");

    fake.dialogs.saveAnswers.push_back(path("Second.stl"));
    auto second = ask(2, "second.stl");
    ASSERT_TRUE(second);
    EXPECT_EQ(readFile(*first), "so far") << "the first download, still running, kept its folder";
    // The second download finishes first, which shows that each id keeps its own destination and
    // temporary folder.
    complete(2, *second, "two");
    complete(1, *first, "one");
    EXPECT_EQ(readFile(path("First.stl")), "one");
    EXPECT_EQ(readFile(path("Second.stl")), "two");
    EXPECT_EQ(listing(folder), (std::vector<std::string>{"First.stl", "Second.stl", "web"})) << "nothing left behind";
}

TEST_F(ExportsTest, ACancelledSaveDialogCancelsTheDownload) {
    launch();
    fake.dialogs.saveAnswers.push_back(std::nullopt);
    EXPECT_EQ(ask(1, "a.stl"), std::nullopt);
    EXPECT_TRUE(docs->finalURL.empty());
    EXPECT_FALSE(docs->batchDir);
}

TEST_F(ExportsTest, TheFilesOfABatchLandBesideTheFirstUnderFreeNames) {
    launch();
    ::mkdir(path("out").c_str(), 0755);
    // Takes the name that the second file of the batch would get.
    writeFile(path("out/b.obj"), "old");
    expect({{"name", "a.stl"}, {"batch", "B1"}});
    expect({{"name", "b.obj"}, {"batch", "B1"}});
    expect({{"name", "c.obj"}, {"batch", "B1"}});
    // The one dialog of the batch. The folder chosen here becomes `batchDir`, and the batch id is
    // remembered with it.
    fake.dialogs.saveAnswers.push_back(path("out/a.stl"));
    auto first = ask(1, "a.stl");
    ASSERT_TRUE(first);
    EXPECT_EQ(docs->batchDir, path("out"));
    EXPECT_EQ(docs->batchID, "B1");

    fake.dispatch.advance(10);
    auto second = ask(2, "b.obj");
    ASSERT_TRUE(second);
    EXPECT_EQ(fake.dialogs.savePanels.size(), 1u) << "no second dialog";
    // "b.obj" exists, so the file is given the next free name. No one was asked about this file,
    // so the old one must not be replaced.
    EXPECT_EQ(docs->finalURL[2].url, path("out/b 2.obj"));
    complete(1, *first);
    complete(2, *second, "new");
    EXPECT_EQ(readFile(path("out/b.obj")), "old");
    EXPECT_EQ(readFile(path("out/b 2.obj")), "new");

    // 10 and 21 seconds make 31, which is past the batch's time, so "c.obj" needs a dialog
    // although it belongs to B1 as well.
    fake.dispatch.advance(21);  // 31 seconds after the dialog
    fake.dialogs.saveAnswers.push_back(std::nullopt);
    EXPECT_EQ(ask(3, "c.obj"), std::nullopt);
    EXPECT_EQ(fake.dialogs.savePanels.size(), 2u) << "the batch has run out";
    EXPECT_FALSE(docs->batchDir);
}

// Each second file fails one condition for following the first without a dialog: a kind that is
// not an export, another batch, and no batch at all.
TEST_F(ExportsTest, ABatchFileOfAForeignKindOrAnotherBatchAsksAgain) {
    launch();
    const std::vector<Json> second = {{{"name", "notes.exe"}, {"batch", "B1"}}, {{"name", "x.obj"}, {"batch", "B2"}},
                                      {{"name", "y.obj"}}};
    for (const auto& entry : second) {
        // The dialogs are counted per case: one for the first file and one more for the second.
        fake.dialogs.savePanels.clear();
        expect({{"name", "a.stl"}, {"batch", "B1"}});
        expect(entry);
        fake.dialogs.saveAnswers.push_back(path("a.stl"));
        ASSERT_TRUE(ask(1, "a.stl"));
        fake.dialogs.saveAnswers.push_back(std::nullopt);
        ask(2, entry["name"]);
        EXPECT_EQ(fake.dialogs.savePanels.size(), 2u) << entry.dump();
        // Ends the first download as cancelled, so that its record and temporary folder do not
        // reach the next case, which uses id 1 again.
        docs->failed(1, "Download was cancelled", true);
    }
}

TEST_F(ExportsTest, TheAnnouncedListKeepsTheNewest64) {
    launch();
    // 65 entries are one too many, so "f0.stl" drops out and "f1.stl" is the oldest left.
    for (int i = 0; i < 65; ++i) expect({{"name", "f" + std::to_string(i) + ".stl"}, {"purpose", i}});
    // This entry and the next have no text for a name and are not stored. If they were, two more
    // old entries would have gone and the front would be "f3.stl".
    expect({{"name", 5}});
    expect({{"purpose", "file"}});
    ASSERT_EQ(docs->expected.size(), 64u);
    EXPECT_EQ(docs->expected.front().name, "f1.stl");
    EXPECT_EQ(docs->expected.back().purpose, "file") << "a purpose that is not text is the default";
    EXPECT_FALSE(docs->expected.back().batch);
}

TEST_F(ExportsTest, GateRunDownloadsLandInTheGateFolderWithoutADialog) {
    // Another user planted the name the gate would have used, as a link to a folder of the user's.
    fakes::TempDir victim("victim");
    const std::string shared = std::string(g_get_tmp_dir()) + "/quorvane-gate-downloads";
    const std::string planted = shared + "/" + std::to_string(static_cast<long>(getpid()));
    g_mkdir_with_parents(shared.c_str(), 0777);
    // Following this link would put the download into the victim's folder, which has to be empty
    // at the end.
    ASSERT_EQ(::symlink(victim.path().c_str(), planted.c_str()), 0);
    launch(true);
    auto temp = ask(1, "part.stl");
    ASSERT_TRUE(temp);
    // The destination is logged when the path is asked for, before any bytes arrive, so the folder
    // can be read from the report here.
    ASSERT_EQ(lines("downloads").size(), 1u);
    const std::string gateFolder = parentFolder(lines("downloads")[0].get<std::string>());
    // The gate folder lies under the user's runtime directory and not in the shared temporary one
    // where the link was planted.
    EXPECT_EQ(gateFolder.rfind(std::string(g_getenv("XDG_RUNTIME_DIR")) + "/quorvane-gate-downloads-", 0), 0u);
    EXPECT_TRUE(PrivateFolder::isPrivate(gateFolder));
    EXPECT_EQ(lines("downloads"), Json::array({gateFolder + "/part.stl"}));
    complete(1, *temp, "abc");
    EXPECT_EQ(readFile(gateFolder + "/part.stl"), "abc");
    EXPECT_TRUE(std::filesystem::is_empty(victim.path()));
    ::unlink(planted.c_str());
    ::rmdir(shared.c_str());
    EXPECT_TRUE(fake.dialogs.savePanels.empty());
    ::unlink((gateFolder + "/part.stl").c_str());

    // A folder given by the presets takes the place of the private one. It does not exist yet and
    // is created on the way.
    app->presets.downloadDir = path("chosen");
    auto elsewhere = ask(2, "part.stl");
    ASSERT_TRUE(elsewhere);
    complete(2, *elsewhere, "def");
    EXPECT_EQ(readFile(path("chosen/part.stl")), "def");
}

TEST_F(ExportsTest, ARendererSendLandsInTheLinkFolderAndOpensTheEnvelope) {
    launch();
    installRenderer();
    expect(send(1));
    auto temp = ask(7, "scene.tavrel");
    // A send uses a hidden ".part" file in the link folder itself, without a private folder. The
    // name follows the send's number 1, not the download id 7.
    EXPECT_EQ(temp, linkFolder() + "/.send-1.tavrel.part");
    complete(7, *temp, "gz");
    EXPECT_EQ(readFile(linkFolder() + "/send-1.tavrel"), "gz");
    EXPECT_EQ(lines("saved"), Json::array({linkFolder() + "/send-1.tavrel"}));
    EXPECT_EQ(lines("tavrelSends"), Json::array({linkFolder() + "/send-1.tavrellink"}));
    Json envelope = Json::parse(readFile(linkFolder() + "/send-1.tavrellink"));
    // The envelope names the model by file name alone, so it refers to the file lying beside it.
    EXPECT_EQ(envelope["model"], "send-1.tavrel");
    EXPECT_EQ(envelope["docName"], "Part");
    ASSERT_EQ(fake.workspace.openedWith.size(), 1u);
    // The renderer is handed the envelope, not the model.
    EXPECT_EQ(fake.workspace.openedWith[0].first, linkFolder() + "/send-1.tavrellink");
    EXPECT_TRUE(fake.dialogs.sheets.empty());
}

TEST_F(ExportsTest, ARendererThatIsMissingOrRefusesGetsASheetAndKeepsTheFiles) {
    launch();
    expect(send(1));
    // Finishes while no renderer is installed; the second send finds one that refuses to start.
    // The two give different words on the same sheet.
    complete(1, *ask(1, "scene.tavrel"));
    installRenderer();
    fake.workspace.openFails = "Exec failed";
    expect(send(2));
    complete(2, *ask(2, "scene.tavrel"));
    ASSERT_EQ(fake.dialogs.sheets.size(), 2u);
    EXPECT_EQ(fake.dialogs.sheets[0].message, "Tavrel could not take the scene");
    EXPECT_EQ(fake.dialogs.sheets[0].informativeText, "Tavrel is not installed");
    EXPECT_EQ(fake.dialogs.sheets[1].informativeText, "Exec failed");
    // Model and envelope of both sends stay in place, although neither was taken.
    EXPECT_EQ(listing(linkFolder()),
              (std::vector<std::string>{"send-1.tavrel", "send-1.tavrellink", "send-2.tavrel", "send-2.tavrellink"}));
}

TEST_F(ExportsTest, GateRunSendsWriteTheEnvelopeButOpenNothing) {
    launch(true);
    // Installed on purpose, so that nothing being opened can be put down to the gate run and not
    // to a missing renderer.
    installRenderer();
    expect(send(1));
    complete(1, *ask(1, "scene.tavrel"));
    EXPECT_EQ(lines("tavrelSends"), Json::array({linkFolder() + "/send-1.tavrellink"}));
    EXPECT_TRUE(fake.workspace.openedWith.empty());
    EXPECT_FALSE(lines("downloads").size()) << "a send is not a gate download";
}

TEST_F(ExportsTest, ASendWithAnInvalidLinkIsCancelledBeforeItDownloads) {
    launch();
    // An id in capitals, a sequence number of 0, and no link object at all. Each is refused when
    // the destination is asked for, so no temporary file is made and no dialog opens.
    const std::vector<Json> bad = {send(1, "0F8FAD5B-D9CB-469F-A165-70867728950E"), send(0),
                                   {{"name", "scene.tavrel"}, {"purpose", "tavrel-link"}}};
    for (const auto& entry : bad) {
        expect(entry);
        EXPECT_EQ(ask(1, "scene.tavrel"), std::nullopt) << entry.dump();
    }
    EXPECT_TRUE(docs->finalURL.empty());
    EXPECT_TRUE(fake.dialogs.savePanels.empty());
    EXPECT_TRUE(docs->expected.empty()) << "each announcement is used up";
}

TEST_F(ExportsTest, ALinkBrokenOnlyAtEnvelopeTimeIsAFailedSave) {
    launch();
    expect(send(1));
    auto temp = ask(1, "scene.tavrel");
    ASSERT_TRUE(temp);
    // Changes the record after the destination was accepted: the sequence number is gone. The
    // check at the start has passed by then, so the envelope step has to catch it.
    docs->finalURL[1].link = Json{{"linkId", kLinkId}};
    complete(1, *temp);
    EXPECT_EQ(lines("errors"), Json::array({"save send-1.tavrel: the send names no link"}));
    ASSERT_EQ(fake.dialogs.sheets.size(), 1u);
    EXPECT_EQ(fake.dialogs.sheets[0].message, "“send-1.tavrel” could not be saved");
    // A failed envelope is not logged as a send.
    EXPECT_FALSE(lines("tavrelSends").size());
}

TEST_F(ExportsTest, AFileThatCannotBePutInPlaceIsReportedAndItsTemporaryFileRemoved) {
    launch();
    ::mkdir(path("taken").c_str(), 0755);
    // The destination is a folder with something in it, which a file cannot be moved over.
    writeFile(path("taken/inside"), "x");
    fake.dialogs.saveAnswers.push_back(path("taken"));
    auto temp = ask(1, "taken");
    ASSERT_TRUE(temp);
    complete(1, *temp);
    ASSERT_EQ(lines("errors").size(), 1u);
    // Only the start is compared, because the reason after it is the system's own wording.
    EXPECT_EQ(lines("errors")[0].get<std::string>().rfind("save taken: ", 0), 0u);
    EXPECT_EQ(fake.dialogs.sheets.at(0).message, "“taken” could not be saved");
    EXPECT_EQ(listing(folder), (std::vector<std::string>{"taken", "web"})) << "no temporary file or folder";
    EXPECT_FALSE(lines("saved").size());
}

// The engine says a load was cancelled whatever stopped the write: the sheet names the file and
// says what the disk knows (full, read-only, its folder gone), else the engine's words.
TEST_F(ExportsTest, AFinishWithoutARecordIsIgnoredAndAFailureNamesTheFileAndLeavesNothing) {
    launch();
    std::string stray = path("stray.part");
    writeFile(stray, "x");
    // No download has this id. The call must neither log a save nor touch files that it knows
    // nothing about.
    docs->finished(42);
    EXPECT_EQ(readFile(stray), "x");
    EXPECT_FALSE(lines("saved").size());

    const std::string lost = "The download failed: Load request cancelled. Nothing of the file was kept.";
    // The engine's words are given for each case, and the reason expected on the sheet may differ
    // from them. The full disk text is made with `g_strerror`, so it is the system's own wording
    // in the language the test runs in.
    struct Case {
        std::string engine;
        bool folderGone;
        std::string why;
    } cases[] = {
        {"Load request cancelled", false, lost},
        {g_strerror(ENOSPC), false, "The disk is full. Nothing of the file was kept."},  // the backend knew
        {"Load request cancelled", true, "The folder it was being saved in was moved or removed."},
    };
    for (const Case& c : cases) {
        fake.dialogs.sheets.clear();
        fake.dialogs.saveAnswers.push_back(path("a.stl"));
        auto temp = ask(1, "a.stl");
        writeFile(*temp, "half");
        if (c.folderGone) {
            // Removes the private folder under the download; the folder chosen in the dialog is
            // still there.
            ASSERT_EQ(::unlink(temp->c_str()), 0);
            ASSERT_EQ(::rmdir(parentFolder(*temp).c_str()), 0);
        }
        docs->failed(1, c.engine, false);
        EXPECT_TRUE(docs->finalURL.empty());
        EXPECT_EQ(listing(folder), (std::vector<std::string>{"stray.part", "web"}));
        EXPECT_EQ(lines("errors").back(), "save a.stl: " + c.why);
        ASSERT_EQ(fake.dialogs.sheets.size(), 1u);
        EXPECT_EQ(fake.dialogs.sheets[0].message, "“a.stl” could not be saved");
        EXPECT_EQ(fake.dialogs.sheets[0].informativeText, c.why);
    }

    fake.dialogs.sheets.clear();
    fake.dialogs.saveAnswers.push_back(path("b.stl"));
    auto temp = ask(2, "b.stl");
    writeFile(*temp, "half");
    // The last argument marks a stop on purpose. The half file is still removed, but no sheet is
    // shown and the errors stay at the three from the cases above.
    docs->failed(2, "Download was cancelled", true);
    EXPECT_EQ(listing(folder), (std::vector<std::string>{"stray.part", "web"}));
    EXPECT_EQ(lines("errors").size(), 3u) << "a download stopped on purpose is no failure";
    EXPECT_TRUE(fake.dialogs.sheets.empty());
}

// The count starts at 2 and goes on until a name is free: "a.stl" and "a 2.stl" exist, so the
// result is "a 3.stl". The dot of ".hidden" starts no extension, so its number goes at the end. A
// name that is free comes back unchanged.
TEST_F(ExportsTest, UniqueNamesCountUpBeforeTheExtension) {
    launch();
    writeFile(path("a.stl"), "");
    writeFile(path("a 2.stl"), "");
    writeFile(path("noext"), "");
    writeFile(path(".hidden"), "");
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"free.stl", "free.stl"},  {"a.stl", "a 3.stl"}, {"noext", "noext 2"},
        {".hidden", ".hidden 2"}, {"a.tar.gz", "a.tar.gz"},
    };
    for (const auto& [name, expected] : cases) EXPECT_EQ(Documents::unique(path(name)), path(expected)) << name;
    // The second argument holds names promised to downloads that are not on disk yet. "a 3.stl" is
    // among them, so the next is 4.
    EXPECT_EQ(Documents::unique(path("a.stl"), {path("a 3.stl")}), path("a 4.stl")) << "a name in flight is taken";
}

// Where each download of a case lands, and what the folder holds after, files made by
// someone else included. Names are never reused: the user's own files keep their bytes.
TEST_F(ExportsTest, AnExportNeverReplacesAFileThatIsThere) {
    struct Case {
        std::string what;
        bool gate;
        std::vector<std::string> before;  // the user's files, each holding "mine"
        std::vector<std::string> downloads;  // in flight together, finished in this order
        std::vector<std::string> meanwhile;  // made by another program before they finish
        std::vector<std::string> landed;
    };
    // "piece.obj" and the numbers 2 to 999 make 999 taken names, so the first free one is 1000 and
    // the count must not stop at three digits.
    std::vector<std::string> full{"piece.obj"};
    for (int n = 2; n <= 999; ++n) full.push_back("piece " + std::to_string(n) + ".obj");
    // In a user run the first file of the batch is "first.stl", chosen in the dialog.
    const std::vector<Case> cases = {
        {"999 taken", false, full, {"piece.obj", "piece.obj"}, {}, {"out/piece 1000.obj", "out/piece 1001.obj"}},
        {"two in flight", false, {}, {"same.obj", "same.obj"}, {}, {"out/same.obj", "out/same 2.obj"}},
        {"made between choice and placement", false, {}, {"late.obj", "late.obj"}, {"late.obj", "late 2.obj"},
         {"out/late 3.obj", "out/late 4.obj"}},
        {"gate folder", true, {"dup.obj"}, {"dup.obj", "dup.obj"}, {"dup 3.obj"}, {"out/dup 2.obj", "out/dup 4.obj"}},
    };
    // Taken by value because the user run adds its first file to two of the lists.
    for (auto c : cases) {
        // The old delegate goes before its folder is cleared and before `launch` builds the next
        // one.
        app.reset();
        std::error_code cleared;
        std::filesystem::remove_all(path("out"), cleared);
        ASSERT_FALSE(cleared) << cleared.message();
        ::mkdir(path("out").c_str(), 0755);
        launch(c.gate);
        fake.dialogs.savePanels.clear();
        app->presets.downloadDir = path("out");
        for (const auto& name : c.before) writeFile(path("out/" + name), "mine");
        if (!c.gate) {
            // In a user run this file answers the one dialog and opens the batch in "out". It is
            // added to both lists, so the n-th download still matches the n-th landed name. A gate
            // run needs none, as the preset names the folder.
            fake.dialogs.saveAnswers.push_back(path("out/first.stl"));
            c.downloads.insert(c.downloads.begin(), "first.stl");
            c.landed.insert(c.landed.begin(), "out/first.stl");
        }
        std::vector<std::string> temps;
        // Every destination is asked for before any download finishes, so two files of one name
        // have to be kept apart by the names already promised, not by what is on disk.
        for (size_t i = 0; i < c.downloads.size(); ++i) {
            expect({{"name", c.downloads[i]}, {"batch", "B"}});
            auto temp = ask(i + 1, c.downloads[i]);
            ASSERT_TRUE(temp) << c.what;
            temps.push_back(*temp);
        }
        EXPECT_EQ(fake.dialogs.savePanels.size(), c.gate ? 0u : 1u) << c.what << ": one dialog for the batch";
        // These files appear after the names were given out, so the finish has to look again. In
        // the gate case the downloads are promised "dup 2.obj" and "dup 3.obj"; the second is now
        // taken, so that file lands as "dup 4.obj".
        for (const auto& name : c.meanwhile) writeFile(path("out/" + name), "theirs");
        for (size_t i = 0; i < temps.size(); ++i) complete(i + 1, temps[i], "new " + std::to_string(i));
        std::vector<std::string> expected;
        for (const auto& name : c.landed) expected.push_back(path(name));
        EXPECT_EQ(lines("saved"), Json(expected)) << c.what;
        // The number in the bytes is the download's index, so two files swapped on landing would
        // be noticed.
        for (size_t i = 0; i < c.landed.size(); ++i) EXPECT_EQ(readFile(path(c.landed[i])), "new " + std::to_string(i)) << c.what;
        for (const auto& name : c.before) EXPECT_EQ(readFile(path("out/" + name)), "mine") << c.what << ": " << name;
        for (const auto& name : c.meanwhile) EXPECT_EQ(readFile(path("out/" + name)), "theirs") << c.what << ": " << name;
        // The user's files, the other program's and the landed ones add up to the whole folder, so
        // one lost or left over changes the count.
        EXPECT_EQ(listing(path("out")).size(), c.before.size() + c.meanwhile.size() + c.landed.size())
            << c.what << ": no temporary folder left";
        EXPECT_FALSE(lines("errors").size()) << c.what;
    }
}

TEST_F(ExportsTest, AReplaceTheUserChoseInTheDialogReplaces) {
    launch();
    writeFile(path("mine.stl"), "old");
    // The dialog's answer is an existing file. A path chosen there is used as it is, without the
    // numbering that batch and gate files get.
    fake.dialogs.saveAnswers.push_back(path("mine.stl"));
    complete(1, *ask(1, "mine.stl"), "new");
    EXPECT_EQ(readFile(path("mine.stl")), "new");
    EXPECT_EQ(lines("saved"), Json::array({path("mine.stl")}));
}

TEST_F(ExportsTest, ANameCutToItsLimitKeepsItsExtension) {
    const std::string longName = std::string(300, 'a') + ".obj";
    const std::string cut = Documents::safeExportName("exports/" + longName);
    // The limit is 200 characters with the extension included: 196 letters and the four of ".obj".
    // The folder in front is dropped first.
    EXPECT_EQ(cut, std::string(196, 'a') + ".obj");
    std::string wide;
    // 150 letters are within the character limit but take 300 bytes, so here the limit of 240
    // bytes does the cutting, and the extension still has to survive it.
    for (int i = 0; i < 150; ++i) wide += "λ";
    const std::string narrow = Documents::safeExportName(wide + ".3mf");
    EXPECT_LE(narrow.size(), 240u) << "fits the file system with room for a number";
    EXPECT_EQ(narrow.substr(narrow.size() - 4), ".3mf");
    EXPECT_EQ(Documents::safeExportName("..model.stl"), "model.stl") << "a short name is the safe name";
    // With no extension to keep, the cut is simply at 200 characters.
    EXPECT_EQ(Documents::safeExportName(std::string(300, 'b')), std::string(200, 'b'));
}

}  // namespace
