/*
 * Follows a save from the page's text to the file on disk and back to the binding. `docs->save`
 * asks the page for `saveText`, checks the answer against the bound serial and load, writes to the
 * bound file or asks for a destination, replaces the file by way of a temporary folder beside it,
 * and then tells the page through `markSaved`. The tests play the page with scripted answers in
 * `web`, the user with queued buttons and panel answers in `fake.dialogs`, and time and the pool
 * with `fake.dispatch`. The stamp taken from disk when a file is bound is what later reveals a
 * change by another program, so a test that alters its own file has to stamp it again.
 */
#include <sys/wait.h>
#include <sys/xattr.h>

#include "platform/AtomicReplace.h"
#include "platform/PrivateFolder.h"
#include "documents/DocumentsFixture.h"

using namespace quorvane;
using quorvane::testing::DocumentsFixture;

namespace {

// The two texts differ so that reading the file back tells whether a save wrote it. The conflict
// test also relies on this one ending in `old"}`.
const std::string kOld = R"({"document":{"objects":[]},"thumb":"old"})";
const std::string kNew = R"({"document":{"objects":[{"id":1,"kind":"box"}]},"thumb":"new"})";

class SaveTest : public DocumentsFixture {
protected:
    // The serial and load given to `boot` and to `pageText` have to agree, or a save of the bound
    // document would ask for a destination instead of writing. `gateRun` is asked here and not in
    // a constructor, where the override of a derived class would not yet apply.
    void SetUp() override {
        DocumentsFixture::SetUp();
        launch(gateRun());
        boot(5, "L1");
        pageText(5, "L1");
        // `pageConfirms` is read when the call comes, so a test can change it after this setup.
        web->answer("markSaved", [this](const Json& args) {
            markSavedArgs.push_back(args);
            return ScriptResult{Json(pageConfirms), std::nullopt};
        });
    }
    void TearDown() override {
        // The hook is global and may hold a reference to a local of the test that set it, so it
        // must not outlive that test.
        replaceFault = nullptr;
        DocumentsFixture::TearDown();
    }
    virtual bool gateRun() const { return false; }

    // Sets what the page hands over and makes it the first `saveText` answer. Older ones are
    // erased and the new one goes to the front, because the earliest match wins. The lambda reads
    // `saveAnswer` when it is called, so a test may also change that member alone.
    void pageText(int64_t serial, const std::string& load) {
        saveAnswer = {{"text", kNew}, {"serial", serial}, {"load", load}, {"objects", 1}, {"skipped", 2}};
        web->answers.erase(std::remove_if(web->answers.begin(), web->answers.end(),
                                          [](const auto& a) { return a.first == "saveText"; }),
                           web->answers.end());
        web->answers.insert(web->answers.begin(), {"saveText", [this](const Json&) {
                                                       return ScriptResult{saveAnswer, std::nullopt};
                                                   }});
    }
    // A file on disk bound to the page's document, as an open leaves it.
    std::string bound(const std::string& name = "Doc.quorvane") {
        // The file is written before it is bound and stamped, so the stamp describes the old text.
        // Calling this again puts the old text back and renews the binding, which the looping
        // tests use to start each case afresh.
        std::string p = path(name);
        writeFile(p, kOld);
        docs->setCurrent(p, 5, std::string("L1"));
        docs->stampFromDisk();
        return p;
    }
    // The test itself changed the bound file: that is what the binding remembers now.
    void restamp() { docs->stampFromDisk(); }
    // Runs one save and answers what `done` heard.
    std::optional<bool> saveNow(bool asNew = false) {
        // Stays empty if `done` is not called, so comparing with true or false also catches a save
        // that never finished.
        std::optional<bool> result;
        docs->save(asNew, [&result](bool ok) { result = ok; });
        fake.dispatch.runDue();
        return result;
    }

    // An empty optional stands for a call that came back with neither a value nor an error.
    std::optional<Json> saveAnswer;
    bool pageConfirms = true;
    std::vector<Json> markSavedArgs;
};

}  // namespace

TEST_F(SaveTest, SavingTheBoundDocumentReplacesItsFileAndRebinds) {
    std::string file = bound();
    // Moving the date ten seconds back leaves room for the save's own date to be clearly later,
    // even where the file system keeps coarse times. Without the new stamp this move would itself
    // count as a conflict.
    shiftDate(file, -10);
    restamp();
    auto before = *docs->binding()->diskDate;
    EXPECT_EQ(saveNow(), true);
    EXPECT_EQ(readFile(file), kNew);
    EXPECT_TRUE(fake.dialogs.savePanels.empty());
    EXPECT_EQ(lines("saved"), Json::array({file}));
    ASSERT_EQ(markSavedArgs.size(), 1u);
    // These are the values from `pageText` handed back to the page: serial 5, one object, two
    // skipped and load "L1", along with the name of the file written.
    EXPECT_EQ(markSavedArgs[0], (Json{{"s", 5}, {"n", "Doc.quorvane"}, {"o", 1}, {"k", 2}, {"l", "L1"}}));
    ASSERT_EQ(docs->boundURL(), file);
    EXPECT_GT(*docs->binding()->diskDate, before);
    // The binding has to take on the date of the file just written, or the next save would take
    // our own write for someone else's.
    EXPECT_EQ(docs->binding()->diskDate, Documents::diskDate(file));
    EXPECT_FALSE(docs->saving);
    EXPECT_EQ(listing(folder), (std::vector<std::string>{"Doc.quorvane", "web"})) << "no backup, no temporary folder";
}

TEST_F(SaveTest, ATextTheEngineHandsOverAsBytesIsWrittenAsItIs) {
    std::string file = bound();
    // The zero byte is added as a character because a literal turned into a string would end
    // there. Together with the two-byte é it shows that the length decides how much is written and
    // that nothing is re-encoded.
    const std::string text = std::string("{\"thumb\":\"caf\xc3\xa9\",\"nul\":\"") + '\0' + "\"}";
    web->answers.insert(web->answers.begin(), {"saveText", [&text](const Json&) {
                                                   ScriptResult out{Json{{"serial", 5}, {"load", "L1"}, {"objects", 1}}, std::nullopt};
                                                   // The text travels beside the JSON value here, so
                                                   // the value itself has no "text" and the save must
                                                   // look in `longTexts` too.
                                                   out.longTexts["text"] = std::make_shared<StringBytes>(text);
                                                   return out;
                                               }});
    EXPECT_EQ(saveNow(), true);
    EXPECT_EQ(readFile(file), text);
    EXPECT_EQ(docs->boundURL(), file);
}

// The refusal comes at once, while the first save still waits for the page. The page is asked for
// its text only once, and the first save goes on undisturbed.
TEST_F(SaveTest, ASecondSaveWhileOneRunsAnswersFalseAndWritesNothing) {
    std::string file = bound();
    web->deferAnswers = true;
    std::optional<bool> first, second;
    docs->save(false, [&](bool ok) { first = ok; });
    docs->save(false, [&](bool ok) { second = ok; });
    EXPECT_EQ(second, false);
    EXPECT_FALSE(first);
    EXPECT_EQ(web->callsContaining("saveText"), 1u);
    EXPECT_EQ(readFile(file), kOld);
    // This flush delivers the text. The one after the write delivers the answer to `markSaved`,
    // and only then has the first save run its full course.
    web->flushDeferred();
    fake.dispatch.runDue();  // the write, on the pool
    web->flushDeferred();
    EXPECT_EQ(first, true);
    EXPECT_EQ(readFile(file), kNew);
}

// The save's own callback comes first, then the waiting actions in the order they were added. The
// list is emptied, so each of them hears one outcome.
TEST_F(SaveTest, WaitingActionsHearTheOutcomeInOrder) {
    bound();
    web->deferAnswers = true;
    std::vector<std::string> heard;
    docs->save(false, [&](bool ok) { heard.push_back(std::string("done ") + (ok ? "true" : "false")); });
    docs->afterSave.push_back([&](bool ok) { heard.push_back(std::string("a ") + (ok ? "true" : "false")); });
    docs->afterSave.push_back([&](bool ok) { heard.push_back(std::string("b ") + (ok ? "true" : "false")); });
    web->flushDeferred();
    fake.dispatch.runDue();
    web->flushDeferred();
    EXPECT_EQ(heard, (std::vector<std::string>{"done true", "a true", "b true"}));
    EXPECT_TRUE(docs->afterSave.empty());
}

TEST_F(SaveTest, APageThatAnswersAfterFiveMinutesIsIgnored) {
    std::string file = bound();
    web->deferAnswers = true;
    std::optional<bool> result;
    docs->save(false, [&](bool ok) { result = ok; });
    // The limit is 300 seconds: at 299.9 the save is still open, and 0.2 later, at 300.1, it has
    // failed.
    fake.dispatch.advance(299.9);
    EXPECT_FALSE(result);
    fake.dispatch.advance(0.2);
    EXPECT_EQ(result, false);
    EXPECT_EQ(lines("errors"), Json::array({"save: the page did not answer in 5 minutes"}));
    ASSERT_EQ(fake.dialogs.sheets.size(), 1u);
    EXPECT_EQ(fake.dialogs.sheets[0].message, "Quorvane could not save");
    EXPECT_EQ(fake.dialogs.sheets[0].informativeText, "The page did not answer in 5 minutes. Nothing was written.");
    EXPECT_FALSE(docs->saving);

    // The page's text arrives after the save was given up. It must not be written, since the user
    // has already been told that nothing was.
    web->flushDeferred();
    EXPECT_EQ(readFile(file), kOld);
    EXPECT_TRUE(lines("saved").empty());
    EXPECT_TRUE(markSavedArgs.empty());
}

TEST_F(SaveTest, TheTimeLimitIsForThePageNotForAUserAtASheet) {
    std::string file = bound();
    // A date five seconds on makes the save stop at the conflict sheet, which is held open with
    // Save Anyway, button 2, as its coming answer.
    shiftDate(file, 5);
    fake.dialogs.holdSheets = true;
    fake.dialogs.buttons.push_back(2);
    std::optional<bool> result;
    docs->save(false, [&](bool ok) { result = ok; });
    ASSERT_EQ(fake.dialogs.heldSheets.size(), 1u);
    // This is well past the page's 300 seconds. The page has already answered, so the wait for the
    // user must not count against it.
    fake.dispatch.advance(400);
    EXPECT_FALSE(result) << "the sheet is still up";
    EXPECT_TRUE(lines("errors").empty());
    fake.dialogs.heldSheets.front()();
    fake.dispatch.runDue();
    EXPECT_EQ(result, true);
    EXPECT_EQ(readFile(file), kNew);
}

// Once the file is in place the limit can no longer turn the save into a failure. It only ends the
// wait for `markSaved`, and `saving` is released so that the next save can start.
TEST_F(SaveTest, AWrittenFileIsASuccessEvenWhenMarkSavedNeverAnswers) {
    std::string file = bound();
    web->deferAnswers = true;
    std::optional<bool> result;
    docs->save(false, [&](bool ok) { result = ok; });
    web->flushDeferred();  // the text comes; markSaved now waits
    EXPECT_EQ(readFile(file), kNew);
    fake.dispatch.advance(301);
    EXPECT_EQ(result, true);
    EXPECT_TRUE(lines("errors").empty()) << "nothing claims the page did not answer";
    EXPECT_FALSE(docs->saving);
}

// Another program's write, however it hides in the date and the size, is a change on disk.
TEST_F(SaveTest, AnyWriteByAnotherProgramIsAConflict) {
    struct Case {
        std::string what;
        std::function<void(const std::string&)> change;
        bool conflict;
    };
    // Writes other bytes of the same length and then puts the date back, so neither size nor date
    // gives the change away and the stamp has to notice it by something else. Dates are in
    // nanoseconds and `shiftDate` takes seconds: a file written two seconds later gives a
    // difference of -2000000000, which is a shift of -2.0.
    auto sameSizeDatePutBack = [this](const std::string& file) {
        auto date = *Documents::diskDate(file);
        std::string other = kOld;
        // The text ends in `old"}`, so the third byte from the end is the d and "old" becomes
        // "olX".
        other[other.size() - 3] = 'X';  // same size, other bytes
        writeFile(file, other);
        shiftDate(file, double(date - *Documents::diskDate(file)) / 1e9);
        ASSERT_EQ(Documents::diskDate(file), date);
    };
    // Here even the bytes are the same, but the rename puts a different file under the name. That
    // counts as a conflict as well.
    auto replacedSameSizeAndDate = [this](const std::string& file) {
        auto date = *Documents::diskDate(file);
        writeFile(file + ".new", kOld);
        ASSERT_EQ(::rename((file + ".new").c_str(), file.c_str()), 0);
        shiftDate(file, double(date - *Documents::diskDate(file)) / 1e9);
    };
    // The shifts of 0.3 seconds would be lost if dates were compared in whole seconds, and the
    // backward one if only newer dates counted.
    const std::vector<Case> cases = {
        {"untouched", [](const std::string&) {}, false},
        {"same size, date put back", sameSizeDatePutBack, true},
        {"replaced by a copy of the same size and date", replacedSameSizeAndDate, true},
        {"date moved 0.3 s on", [this](const std::string& f) { shiftDate(f, 0.3); }, true},
        {"date moved 0.3 s back", [this](const std::string& f) { shiftDate(f, -0.3); }, true},
    };
    for (const auto& c : cases) {
        // Each case starts clean: the report, the sheets and the button queue are reset, and
        // `bound` restores both file and binding. The untouched case leaves its Cancel unused, and
        // the next assignment replaces it.
        app->report().values().erase("conflicts");
        fake.dialogs.sheets.clear();
        fake.dialogs.buttons = {1};  // Cancel
        std::string file = bound();
        c.change(file);
        // Read after the change, so a cancelled save is measured against the other program's bytes
        // and not against the text first bound.
        const std::string before = readFile(file);
        auto result = saveNow();
        if (c.conflict) {
            EXPECT_EQ(result, false) << c.what;
            EXPECT_EQ(lines("conflicts"), Json::array({file})) << c.what;
            ASSERT_EQ(fake.dialogs.sheets.size(), 1u) << c.what;
            const auto& sheet = fake.dialogs.sheets[0];
            EXPECT_EQ(sheet.message, "“Doc.quorvane” was changed by another application since you opened it.");
            EXPECT_EQ(sheet.informativeText, "Saving here replaces those changes.");
            EXPECT_EQ(sheet.buttons, (std::vector<std::string>{"Save As…", "Cancel", "Save Anyway"}));
            EXPECT_EQ(readFile(file), before) << c.what;
        } else {
            EXPECT_EQ(result, true) << c.what;
            EXPECT_TRUE(lines("conflicts").empty()) << c.what;
            EXPECT_EQ(readFile(file), kNew) << c.what;
        }
    }
    // Our own write is no change: the next save goes through.
    fake.dialogs.sheets.clear();
    bound();
    EXPECT_EQ(saveNow(), true);
    EXPECT_EQ(saveNow(), true);
    EXPECT_TRUE(fake.dialogs.sheets.empty());
}

// A replacement by rename needs write permission on the folder, not on the old file, so the system
// alone would let this save through. The refusal has to come from looking at the file's permission
// bits.
TEST_F(SaveTest, AReadOnlyDocumentIsRefusedWithASheetOfferingSaveAs) {
    std::string file = bound();
    ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
    // The change of mode is the test's own doing. With a fresh stamp the save meets the read-only
    // check and not the conflict sheet.
    restamp();
    fake.dialogs.buttons = {1};  // Cancel
    EXPECT_EQ(saveNow(), false);
    ASSERT_EQ(fake.dialogs.sheets.size(), 1u);
    const auto& sheet = fake.dialogs.sheets[0];
    EXPECT_EQ(sheet.message, "“Doc.quorvane” is read-only.");
    EXPECT_EQ(sheet.informativeText,
              "Your changes cannot be saved to it. Save As… keeps them in a new file and leaves this one as it is.");
    EXPECT_EQ(sheet.buttons, (std::vector<std::string>{"Save As…", "Cancel"}));
    EXPECT_EQ(lines("errors"), Json::array({"save Doc.quorvane: the file is read-only"}));
    EXPECT_EQ(readFile(file), kOld);

    // Button 0 leads on to the save panel, which takes the queued path. The binding then moves to
    // the copy.
    fake.dialogs.buttons = {0};  // Save As…
    fake.dialogs.saveAnswers.push_back(path("Copy.quorvane"));
    EXPECT_EQ(saveNow(), true);
    EXPECT_EQ(readFile(file), kOld) << "the read-only file is untouched";
    EXPECT_EQ(readFile(path("Copy.quorvane")), kNew);
    EXPECT_EQ(docs->boundURL(), path("Copy.quorvane"));
    EXPECT_EQ(listing(folder), (std::vector<std::string>{"Copy.quorvane", "Doc.quorvane", "web"}));
}

// Button 2 writes over the changed file, and button 0 goes through the save panel and leaves that
// file as it was.
TEST_F(SaveTest, TheConflictSheetsOtherButtons) {
    std::string file = bound();
    shiftDate(file, 3);
    fake.dialogs.buttons = {2};
    EXPECT_EQ(saveNow(), true) << "Save Anyway";
    EXPECT_EQ(readFile(file), kNew);

    // The save before this wrote the new text and renewed the binding, so the conflict has to be
    // set up again from the old text.
    file = bound();
    shiftDate(file, 3);
    fake.dialogs.buttons = {0};
    fake.dialogs.saveAnswers.push_back(path("Elsewhere.quorvane"));
    EXPECT_EQ(saveNow(), true) << "Save As…";
    ASSERT_EQ(fake.dialogs.savePanels.size(), 1u);
    // The panel proposes the bound document's own name and folder.
    EXPECT_EQ(fake.dialogs.savePanels[0].suggestedName, "Doc.quorvane");
    EXPECT_EQ(fake.dialogs.savePanels[0].folder, folder);
    EXPECT_EQ(readFile(file), kOld);
    EXPECT_EQ(readFile(path("Elsewhere.quorvane")), kNew);
    EXPECT_EQ(docs->boundURL(), path("Elsewhere.quorvane"));
}

// Nothing is bound here, so the name comes from what the page reports: "House plan" gains the
// extension in the panel. After the save the chosen file is the bound one, and the window title
// shows its name without the extension.
TEST_F(SaveTest, AnUntitledDocumentAsksWithTheSuggestedNameAndIsAdopted) {
    identity({{"serial", 5}, {"load", "L1"}, {"suggestedName", "House plan"}});
    fake.dialogs.saveAnswers.push_back(path("Chosen.quorvane"));
    EXPECT_EQ(saveNow(), true);
    ASSERT_EQ(fake.dialogs.savePanels.size(), 1u);
    const auto& panel = fake.dialogs.savePanels[0];
    EXPECT_EQ(panel.suggestedName, "House plan.quorvane");
    EXPECT_EQ(panel.extensions, std::vector<std::string>{"quorvane"});
    EXPECT_EQ(panel.filterName, "Quorvane documents");
    EXPECT_EQ(panel.title, "Save");
    // No Documents folder in this home: the home itself.
    EXPECT_EQ(panel.folder, g_get_home_dir());
    EXPECT_EQ(readFile(path("Chosen.quorvane")), kNew);
    ASSERT_EQ(docs->boundURL(), path("Chosen.quorvane"));
    EXPECT_EQ(window->titleText, "Chosen");
    EXPECT_EQ(window->represented, path("Chosen.quorvane"));
    EXPECT_EQ(docs->binding()->diskDate, Documents::diskDate(path("Chosen.quorvane")));
    EXPECT_EQ(listing(folder), (std::vector<std::string>{"Chosen.quorvane", "web"})) << "created by the move";

    // The next untitled document's panel starts where the last one was saved.
    identity({{"serial", 6}, {"load", "L1"}, {"suggestedName", "Untitled"}});
    pageText(6, "L1");
    // No further panel answer is queued, which counts as a cancelled panel, so the save reports
    // false.
    EXPECT_EQ(saveNow(), false);
    ASSERT_EQ(fake.dialogs.savePanels.size(), 2u);
    EXPECT_EQ(fake.dialogs.savePanels[1].folder, folder);
    EXPECT_EQ(fake.dialogs.savePanels[1].suggestedName, "Untitled.quorvane");
}

TEST_F(SaveTest, TextOfAStateThePageNoLongerReportsNeverGoesIntoTheBoundFile) {
    // The page's New: another state of its document, though its saved text claims the bound one.
    std::string file = bound();
    identity({{"serial", 5}, {"load", "L1"}});
    // The page moves on to serial 6 while it is being asked, yet its answer still says 5, the
    // bound serial. Comparing the answer with the binding alone would put this text into the bound
    // file, so the state last reported has to be checked as well.
    web->answer("saveText", [this](const Json&) {
        docs->pageIdentity({{"serial", 6}, {"load", "L1"}, {"suggestedName", "Untitled"}});
        return ScriptResult{saveAnswer, std::nullopt};
    });
    // `answer` adds at the end, behind the entry from `pageText`. The rotation brings the new one
    // to the front, where it is found first.
    std::rotate(web->answers.begin(), web->answers.end() - 1, web->answers.end());
    EXPECT_EQ(saveNow(), false) << "the panel was cancelled";
    ASSERT_EQ(fake.dialogs.savePanels.size(), 1u) << "it asked where";
    EXPECT_EQ(readFile(file), kOld);
    EXPECT_FALSE(docs->boundURL());

    // Written where the user said, the file is not bound to the page's newer state either.
    fake.dialogs.saveAnswers.push_back(path("Elsewhere.quorvane"));
    EXPECT_EQ(saveNow(), true);
    EXPECT_EQ(readFile(path("Elsewhere.quorvane")), kNew);
    EXPECT_FALSE(docs->boundURL());
    EXPECT_EQ(readFile(file), kOld);
}

// There are two reasons to ask: first the text is of serial 6 while the file is bound to 5, then
// the serials match but a new file is asked for. Both panels are cancelled, so the file keeps its
// old text, and only the second is titled "Save As".
TEST_F(SaveTest, AChangedSerialOrSaveAsAsksForADestination) {
    std::string file = bound();
    pageText(6, "L1");
    EXPECT_EQ(saveNow(), false) << "the panel was cancelled";
    ASSERT_EQ(fake.dialogs.savePanels.size(), 1u);
    EXPECT_EQ(fake.dialogs.savePanels[0].suggestedName, "Doc.quorvane");
    EXPECT_EQ(fake.dialogs.savePanels[0].folder, folder);
    pageText(5, "L1");
    EXPECT_EQ(saveNow(true), false);
    ASSERT_EQ(fake.dialogs.savePanels.size(), 2u);
    EXPECT_EQ(fake.dialogs.savePanels[0].title, "Save");
    EXPECT_EQ(fake.dialogs.savePanels[1].title, "Save As");
    EXPECT_EQ(readFile(file), kOld);
}

// Serial 6 sends the save to the panel, and the page then answers false to `markSaved`. The file
// was written, so the save succeeds and is reported, but without the page's word the binding stays
// with the earlier file.
TEST_F(SaveTest, AnUnconfirmedSaveKeepsTheOldBindingButReportsTheWrite) {
    std::string file = bound();
    pageText(6, "L1");
    pageConfirms = false;
    fake.dialogs.saveAnswers.push_back(path("New.quorvane"));
    EXPECT_EQ(saveNow(), true);
    EXPECT_EQ(readFile(path("New.quorvane")), kNew);
    EXPECT_EQ(docs->boundURL(), file);
    EXPECT_EQ(lines("saved"), Json::array({path("New.quorvane")}));
}

// The panel's answer goes through the link, while the binding holds the path with the link
// resolved.
TEST_F(SaveTest, ASaveThroughALinkedFolderWritesUnderTheResolvedPath) {
    ::mkdir(path("real").c_str(), 0755);
    ASSERT_EQ(symlink(path("real").c_str(), path("linked").c_str()), 0);
    fake.dialogs.saveAnswers.push_back(path("linked/Doc.quorvane"));
    EXPECT_EQ(saveNow(), true);
    EXPECT_EQ(docs->boundURL(), path("real/Doc.quorvane"));
}

// The replacement is a new file with permissions of its own, so the old bits have to be carried
// over. The mask drops the file type from `st_mode` and keeps the permission and special bits.
TEST_F(SaveTest, ReplacingKeepsThePermissionBits) {
    std::string file = bound();
    ASSERT_EQ(chmod(file.c_str(), 0640), 0);
    restamp();
    EXPECT_EQ(saveNow(), true);
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(SaveTest, ReplacingKeepsUserAttributesAndTheOwner) {
    std::string file = bound();
    const std::string tag = "blue";
    // Not every file system takes user attributes, so a refusal here skips the test instead of
    // failing it.
    if (::setxattr(file.c_str(), "user.xdg.tags", tag.data(), tag.size(), 0) != 0) {
        GTEST_SKIP() << "this file system keeps no user attributes";
    }
    const bool root = geteuid() == 0;
    // Giving a file to another user takes root, so ownership is tested only then. The user id
    // differs from root's own, so a replacement that kept its creator's ownership would be
    // noticed.
    if (root) {
        ASSERT_EQ(::chown(file.c_str(), 4321, 4322), 0);
    }
    restamp();
    EXPECT_EQ(saveNow(), true);
    EXPECT_EQ(readFile(file), kNew);
    char value[16] = {};
    ssize_t size = ::getxattr(file.c_str(), "user.xdg.tags", value, sizeof value);
    // `getxattr` answers -1 on failure. That is turned into an empty text, which fails the
    // comparison, instead of into a huge size.
    EXPECT_EQ(std::string(value, size > 0 ? size_t(size) : 0), tag);
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    if (root) {
        // Only a user who may give files away can keep another's ownership.
        EXPECT_EQ(st.st_uid, 4321u);
        EXPECT_EQ(st.st_gid, 4322u);
    }
}

// An error the page names is passed on in its own words. Anything else without both a text and a
// numeric serial counts as no answer: a serial of "5" as text is refused, and so is a text of 3.
TEST_F(SaveTest, AnAnswerWithoutTextAndSerialIsRefused) {
    struct Case {
        std::optional<Json> answer;
        std::string why;
    } cases[] = {
        {Json{{"error", "the scene is busy"}}, "the scene is busy"},
        {Json{{"error", "this page has no host API"}}, "this page has no host API"},
        {Json{{"text", kNew}}, "the page did not answer"},
        {Json{{"serial", 5}}, "the page did not answer"},
        {Json{{"text", 3}, {"serial", 5}}, "the page did not answer"},
        {Json{{"text", kNew}, {"serial", "5"}}, "the page did not answer"},
        {Json("text"), "the page did not answer"},
        {std::nullopt, "the page did not answer"},
    };
    std::string file = bound();
    for (const auto& c : cases) {
        app->report()["errors"] = Json::array();
        fake.dialogs.sheets.clear();
        saveAnswer = c.answer;
        EXPECT_EQ(saveNow(), false);
        EXPECT_EQ(lines("errors"), Json::array({"save: " + c.why}));
        ASSERT_EQ(fake.dialogs.sheets.size(), 1u);
        EXPECT_EQ(fake.dialogs.sheets[0].message, "Quorvane could not save");
        EXPECT_EQ(fake.dialogs.sheets[0].informativeText, c.why);
        EXPECT_EQ(readFile(file), kOld);
    }
}

TEST_F(SaveTest, ADestinationThatIsAFolderIsRefusedAndLeftAlone) {
    ::mkdir(path("Taken.quorvane").c_str(), 0755);
    // The file inside shows whether the folder was emptied or replaced on the way to the refusal.
    writeFile(path("Taken.quorvane/inside"), "keep");
    fake.dialogs.saveAnswers.push_back(path("Taken.quorvane"));
    EXPECT_EQ(saveNow(), false);
    auto errors = lines("errors");
    ASSERT_EQ(errors.size(), 1u);
    // `rfind` with position 0 tests for a prefix. The reason that follows comes from further down
    // and is not pinned here.
    EXPECT_EQ(errors[0].get<std::string>().rfind("save Taken.quorvane: ", 0), 0u) << errors;
    ASSERT_EQ(fake.dialogs.sheets.size(), 1u);
    EXPECT_EQ(fake.dialogs.sheets[0].message, "“Taken.quorvane” could not be saved");
    EXPECT_EQ(readFile(path("Taken.quorvane/inside")), "keep");
    EXPECT_EQ(listing(folder), (std::vector<std::string>{"Taken.quorvane", "web"}));
    EXPECT_FALSE(docs->binding());
}

// The hook is asked at each step of the replacement and answers 0 to go on or an error code to
// fail with. Each message joins a sentence for the step with the system's text for the code, so
// ENOSPC at the write step gives "No space left on device". The listing shows that the temporary
// folder is gone too, even when only the last step, the rename, fails.
TEST_F(SaveTest, AFailureAtAnyStepLeavesTheOldFileAndNothingBehind) {
    struct Case {
        ReplaceStep step;
        int code;
        std::string said;
    } cases[] = {
        {ReplaceStep::folder, EACCES, "Could not make a temporary folder beside the file: Permission denied."},
        {ReplaceStep::create, EMFILE, "Could not create the new file: Too many open files."},
        {ReplaceStep::write, ENOSPC, "Could not write the new text: No space left on device."},
        {ReplaceStep::sync, EIO, "Could not flush the new text to disk: Input/output error."},
        {ReplaceStep::rename, EXDEV, "Could not put the new file in place: Invalid cross-device link."},
    };
    for (const auto& c : cases) {
        std::string file = bound();
        app->report()["errors"] = Json::array();
        replaceFault = [&c](ReplaceStep step) { return step == c.step ? c.code : 0; };
        EXPECT_EQ(saveNow(), false);
        EXPECT_EQ(lines("errors"), Json::array({"save Doc.quorvane: " + c.said}));
        // The sheets of earlier cases are not cleared in this loop, so the last one belongs to
        // this case.
        EXPECT_EQ(fake.dialogs.sheets.back().informativeText, c.said);
        EXPECT_EQ(readFile(file), kOld);
        EXPECT_EQ(listing(folder), (std::vector<std::string>{"Doc.quorvane", "web"}));
    }
}

TEST_F(SaveTest, AFolderThatCannotBeWrittenIsReportedAndNothingChanges) {
    // Done in a child that is not allowed to write, since a root test process may write anywhere.
    ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
    ::mkdir(path("locked").c_str(), 0755);
    std::string file = path("locked/Doc.quorvane");
    writeFile(file, kOld);
    ASSERT_EQ(chmod(file.c_str(), 0666), 0);  // the file may be written; its folder may not
    ASSERT_EQ(chmod(path("locked").c_str(), 0555), 0);
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    // The child works on its own copy of the test's objects, so a failed expectation there would
    // not reach the parent. It sends its result through the pipe as text instead, and leaves with
    // `_exit` so that no teardown or destructor runs a second time on the shared folder.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(pipeFds[0]);
        // The group has to be dropped first, because after `setuid` the process may no longer
        // change it.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
        docs->setCurrent(file, 5, std::string("L1"));
        docs->stampFromDisk();
        std::optional<bool> result;
        docs->save(false, [&](bool ok) { result = ok; });
        fake.dispatch.runDue();
        std::string out = lines("errors").dump() + (result == false ? "|false" : "|?");
        if (write(pipeFds[1], out.data(), out.size()) < 0) _exit(4);
        _exit(0);
    }
    // The parent has to close its own writing end, or the read loop would not see the end of the
    // pipe. Reading comes before `waitpid`, so the child cannot get stuck on a full pipe while the
    // parent waits for it.
    close(pipeFds[1]);
    std::string out;
    char buffer[4096];
    for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;) out.append(buffer, size_t(n));
    close(pipeFds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    // Exit code 3 means that the rights could not be dropped, 4 that the result could not be sent.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(out, Json::array({"save Doc.quorvane: Could not make a temporary folder beside the file: Permission "
                                "denied."})
                           .dump() +
                       "|false");
    EXPECT_EQ(readFile(file), kOld);
    EXPECT_EQ(listing(path("locked")), std::vector<std::string>{"Doc.quorvane"});
}

// Runs on the same setup as a gate run. In place of panels and sheets there are presets and the
// report.
class SaveGateTest : public SaveTest {
protected:
    bool gateRun() const override { return true; }
};

TEST_F(SaveGateTest, AGateRunSavesIntoItsDownloadsFolderWithoutAsking) {
    // The preset stands in for the user's choice of name. The folder is the run's own, so the full
    // path is learned from the "downloads" report.
    app->presets.saveName = "SavedAs.quorvane";
    identity({{"serial", 5}, {"load", "L1"}, {"suggestedName", "Untitled one"}});
    EXPECT_EQ(saveNow(), true);
    ASSERT_EQ(lines("downloads").size(), 1u);
    std::string expected = lines("downloads")[0].get<std::string>();
    EXPECT_EQ(lastPathComponent(expected), "SavedAs.quorvane");
    EXPECT_TRUE(PrivateFolder::isPrivate(parentFolder(expected)));
    EXPECT_TRUE(fake.dialogs.savePanels.empty());
    EXPECT_EQ(readFile(expected), kNew);
    EXPECT_EQ(docs->boundURL(), expected);

    app->presets.saveName.reset();
    // The first save bound the document to its file. Clearing that makes it untitled again, so the
    // name has to be worked out anew, this time from the page's suggestion.
    docs->setCurrent(std::nullopt, std::nullopt, std::nullopt);
    EXPECT_EQ(saveNow(), true);
    std::string proposed = parentFolder(expected) + "/Untitled one.quorvane";
    EXPECT_EQ(readFile(proposed), kNew) << "without a preset the proposed name is used";
    unlink(expected.c_str());
    unlink(proposed.c_str());
}

// The conflict still goes into the report, but with nobody to answer a sheet the save fails at
// once and the changed file stays as it is. An error named by the page is handled the same way.
TEST_F(SaveGateTest, AGateRunRefusesAConflictWithoutASheet) {
    std::string file = bound();
    shiftDate(file, 2);
    EXPECT_EQ(saveNow(), false);
    EXPECT_EQ(lines("conflicts"), Json::array({file}));
    EXPECT_TRUE(fake.dialogs.sheets.empty());
    EXPECT_EQ(readFile(file), kOld);

    saveAnswer = Json{{"error", "nope"}};
    EXPECT_EQ(saveNow(), false);
    EXPECT_EQ(lines("errors"), Json::array({"save: nope"}));
    EXPECT_TRUE(fake.dialogs.sheets.empty());
}

// A document past the longest text the engine can make fails in the engine, not in the page: the
// save says the document is too large, writes nothing and leaves the edited mark as it was.
TEST_F(SaveTest, ADocumentTooLargeForTheEngineIsSaidToBeTooLargeAndStaysEdited) {
    std::string file = bound();
    identity({{"serial", 5}, {"load", "L1"}, {"restoring", false}, {"edited", true}});
    // Makes sure the edited mark is set to begin with, so that finding it after each failed save
    // means something.
    ASSERT_TRUE(window->isEdited());
    for (const char* engine : {"RangeError: Out of memory", "RangeError: Invalid string length"}) {
        app->report()["errors"] = Json::array();
        fake.dialogs.sheets.clear();
        // The empty first part and the text in the second stand for a call that threw, unlike an
        // answer in which the page itself names an error. The entry goes to the front so that it
        // is found before those of earlier rounds.
        web->answers.insert(web->answers.begin(), {"saveText", [engine](const Json&) {
                                                       return ScriptResult{std::nullopt, std::string(engine)};
                                                   }});
        EXPECT_EQ(saveNow(), false) << engine;
        EXPECT_EQ(lines("errors"), Json::array({"save: the document is too large to save"}));
        ASSERT_EQ(fake.dialogs.sheets.size(), 1u);
        EXPECT_EQ(fake.dialogs.sheets[0].message, "Quorvane could not save");
        EXPECT_EQ(fake.dialogs.sheets[0].informativeText,
                  "The document is too large to save. Nothing was written, and your changes are still here.");
        EXPECT_EQ(readFile(file), kOld);
        EXPECT_TRUE(window->isEdited());
        EXPECT_TRUE(markSavedArgs.empty());
    }
    // Any other failure of the call is still the page not answering.
    web->answers.insert(web->answers.begin(), {"saveText", [](const Json&) {
                                                   return ScriptResult{std::nullopt, std::string("TypeError: x is null")};
                                               }});
    app->report()["errors"] = Json::array();
    EXPECT_EQ(saveNow(), false);
    EXPECT_EQ(lines("errors"), Json::array({"save: the page did not answer"}));
}

// A text longer than a piece stays in the page and comes over in pieces between the cuts the page
// chose; the file holds the pieces in order, and the page lets go of its copy with the last one.
TEST_F(SaveTest, ALongTextComesOverInPiecesAndLandsWhole) {
    std::string file = bound();
    const std::string text = "{\"document\":{\"objects\":[]},\"thumb\":\"\xf0\x9f\x99\x82 ok\"}";
    // There is no "text" in this answer, only a key for the copy the page keeps and the places to
    // cut it. Four cuts make three pieces: 0 to 10, 10 to 20, and 20 to the end at 45.
    web->answers.insert(web->answers.begin(), {"saveText", [&text](const Json&) {
                                                   return ScriptResult{Json{{"serial", 5}, {"load", "L1"},
                                                                            {"textKey", "K1"},
                                                                            {"textCuts", {0, 10, 20, text.size()}}},
                                                                       std::nullopt};
                                               }});
    std::vector<Json> asked;
    web->answer("t.slice(a, b)", [&](const Json& args) {
        asked.push_back(args);
        size_t a = args["a"].get<size_t>(), b = args["b"].get<size_t>();
        return ScriptResult{Json(text.substr(a, b - a)), std::nullopt};
    });
    EXPECT_EQ(saveNow(), true);
    EXPECT_EQ(readFile(file), text);
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[0], (Json{{"k", "K1"}, {"a", 0}, {"b", 10}, {"last", false}}));
    // The `last` flag goes with the final piece only and tells the page to drop its copy, which is
    // why no separate call to delete it follows.
    EXPECT_EQ(asked[2], (Json{{"k", "K1"}, {"a", 20}, {"b", text.size()}, {"last", true}}));
    EXPECT_EQ(web->callsContaining("m.delete(k); return true"), 0u);
}

// A piece that does not come fails the save as a page that did not answer, writes nothing, and the
// page drops the copy it kept; cuts that do not read are no answer either.
TEST_F(SaveTest, AMissingPieceOrCutsThatDoNotReadFailTheSave) {
    std::string file = bound();
    // The lists fail for different reasons: one runs backwards, one does not start at 0, one has a
    // single cut and so no piece, one reaches 2 to the 31st, and the last is a text and not a
    // list.
    const Json badCuts[] = {Json{0, 10, 5}, Json{1, 10}, Json{0}, Json{0, int64_t(1) << 31}, Json("0,10")};
    for (const Json& cuts : badCuts) {
        app->report()["errors"] = Json::array();
        saveAnswer = Json{{"serial", 5}, {"load", "L1"}, {"textKey", "K1"}, {"textCuts", cuts}};
        EXPECT_EQ(saveNow(), false) << cuts.dump();
        EXPECT_EQ(lines("errors"), Json::array({"save: the page did not answer"})) << cuts.dump();
    }
    app->report()["errors"] = Json::array();
    saveAnswer = Json{{"serial", 5}, {"load", "L1"}, {"textKey", "K1"}, {"textCuts", {0, 10, 20}}};
    // The first piece has the ten characters its cuts ask for and the second is null, so the save
    // fails halfway with part of the text in hand. None of it may reach the file.
    int pieces = 0;
    web->answer("t.slice(a, b)", [&](const Json&) {
        return ++pieces == 1 ? ScriptResult{Json("0123456789"), std::nullopt} : ScriptResult{Json(nullptr), std::nullopt};
    });
    EXPECT_EQ(saveNow(), false);
    EXPECT_EQ(lines("errors"), Json::array({"save: the page did not answer"}));
    EXPECT_EQ(readFile(file), kOld);
    // The piece marked as last was not reached, so the page still holds its copy and has to be
    // told once to let it go.
    EXPECT_EQ(web->callsContaining("m.delete(k); return true"), 1u);
    EXPECT_FALSE(docs->saving);
}
