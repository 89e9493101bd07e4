/*
 * Checks the question asked before unsaved changes are dropped, and the revert command, against a
 * fake page, fake dialogs and a queue that the tests run by hand. A test launches through `start`,
 * may bind a file on disk, scripts the dialog buttons by index and then looks at the sheets shown,
 * the calls made to the page and the bytes in the file. The page's answer about edits follows one
 * flag that a test can flip midway. Queued work, such as the save behind the Save button, needs a
 * `runDue` before its result can be seen.
 */
#include "documents/DocumentsFixture.h"

using namespace quorvane;
using quorvane::testing::DocumentsFixture;

namespace {

const std::string kText = R"({"document":{"objects":[{"id":1}]}})";

class AskRevertTest : public DocumentsFixture {
protected:
    // `launch` has to come first because it sets `web` and `docs`. The scripted text carries
    // serial 5 and load L1, the same state that `boot` reports, so a save finds the page and the
    // binding in agreement.
    void start(bool gate = false) {
        launch(gate);
        boot(5, "L1");
        // The flag is read each time the script runs, so changing `pageEdited` later needs no new
        // answer. This has to stay the first answer registered: one test takes it away by erasing
        // the front entry.
        web->answer("i.edited", [this](const Json&) { return ScriptResult{Json(pageEdited), std::nullopt}; });
        web->answerValue("saveText", Json{{"text", kText}, {"serial", 5}, {"load", "L1"}});
        web->answerValue("markSaved", true);
        web->answerValue("openFile", "opened");
    }
    // Binds a real file under the serial and load that `start` booted with; a page identity with
    // another pair would detach it. The file starts as "{}", so a save shows as a change to
    // `kText`, and it is written before the stamp so that there is a date on disk to read.
    std::string bound(const std::string& name = "Plan.quorvane") {
        std::string p = path(name);
        writeFile(p, "{}");
        docs->setCurrent(p, 5, std::string("L1"));
        docs->stampFromDisk();
        return p;
    }
    // An empty result means that no answer has come. The callback writes to a local variable, so
    // use this where the answer arrives by the time `runDue` returns; tests that look at the state
    // in between call `askToSaveIfEdited` themselves.
    std::optional<bool> ask() {
        std::optional<bool> answer;
        docs->askToSaveIfEdited([&answer](bool go) {
            EXPECT_FALSE(answer.has_value()) << "answered twice";
            answer = go;
        });
        fake.dispatch.runDue();
        return answer;
    }
    size_t opens() const { return web->callsContaining("quorvaneHost.openFile"); }

    bool pageEdited = true;
};

}  // namespace

TEST_F(AskRevertTest, AGateRunGoesAheadWithoutAskingThePage) {
    start(true);
    // An empty optional is not equal to true, so this also fails if the callback never ran.
    EXPECT_EQ(ask(), true);
    EXPECT_TRUE(fake.dialogs.sheets.empty());
    EXPECT_EQ(web->callsContaining("identity()"), 0u);
}

TEST_F(AskRevertTest, AnUneditedDocumentGoesAheadWithNoSheet) {
    start();
    pageEdited = false;
    EXPECT_EQ(ask(), true);
    EXPECT_TRUE(fake.dialogs.sheets.empty());
    EXPECT_FALSE(docs->askingToSave);
    // The double negation makes a missing identity or a missing flag come back as a plain false.
    // Being the last call, it also shows that nothing further was sent to the page after the
    // answer.
    EXPECT_EQ(web->calls.back().body, "const i = quorvaneHost.identity(); return !!(i && i.edited)");
}

TEST_F(AskRevertTest, APageThatCannotBeAskedCountsAsUnedited) {
    start();
    web->answers.erase(web->answers.begin());  // the identity answer: the page has no host now
    // `pageEdited` is still true, but nothing is left to report it, so the outcome is that of a
    // clean document.
    EXPECT_EQ(ask(), true);
    EXPECT_TRUE(fake.dialogs.sheets.empty());
}

TEST_F(AskRevertTest, TheSheetNamesTheBoundFileAndItsButtonsDecide) {
    struct Case {
        int button;
        bool expected;
        bool saves;
    };
    // Button numbers are positions in the sheet's list: 0 saves and goes ahead, 1 stops, 2 goes
    // ahead and leaves the file at "{}".
    for (Case c : {Case{0, true, true}, Case{1, false, false}, Case{2, true, false}}) {
        SCOPED_TRACE(c.button);
        start();
        std::string file = bound();
        // `fake` outlives each relaunch in this loop, so the sheets of the previous case have to
        // go before they are counted.
        fake.dialogs.sheets.clear();
        fake.dialogs.buttons = {c.button};
        EXPECT_EQ(ask(), c.expected);
        ASSERT_EQ(fake.dialogs.sheets.size(), 1u);
        const Alert& sheet = fake.dialogs.sheets[0];
        EXPECT_EQ(sheet.message, "Do you want to save the changes made to “Plan”?");
        EXPECT_EQ(sheet.informativeText,
                  "Your changes will be lost if you don’t save them. (Quorvane’s autosave still holds the session.)");
        EXPECT_EQ(sheet.buttons, (std::vector<std::string>{"Save", "Cancel", "Don’t Save"}));
        EXPECT_EQ(readFile(file), c.saves ? kText : "{}");
        EXPECT_FALSE(docs->askingToSave);
        // `launch` builds the new delegate before the assignment would destroy the old one.
        // Dropping it here keeps two from being alive on the same fakes.
        app.reset();
    }
}

TEST_F(AskRevertTest, SaveRunsOnTheNextTurnOfTheMainQueue) {
    start();
    std::string file = bound();
    std::optional<bool> answer;
    // The `ask` helper would drain the queue at once and hide the moment between the sheet's
    // answer and the save.
    docs->askToSaveIfEdited([&answer](bool go) { answer = go; });
    EXPECT_EQ(web->callsContaining("saveText"), 0u) << "not from inside the sheet's answer";
    // The sheet is already answered, but the request stays open until the queued save has ended,
    // so another request in between would still be turned away.
    EXPECT_TRUE(docs->askingToSave);
    fake.dispatch.runDue();
    EXPECT_EQ(answer, true);
    EXPECT_EQ(readFile(file), kText);
}

TEST_F(AskRevertTest, AnUntitledDocumentIsNamedBySuggestionAndACancelledSavePanelStops) {
    start();
    identity({{"serial", 5}, {"load", "L1"}, {"restoring", false}, {"suggestedName", "Roof truss"}});
    fake.dialogs.buttons = {0};
    // An empty answer is a cancelled save panel. Save was chosen but nothing was written, so going
    // ahead would lose the changes; the caller has to hear false.
    fake.dialogs.saveAnswers = {std::nullopt};
    EXPECT_EQ(ask(), false);
    EXPECT_EQ(fake.dialogs.sheets.at(0).message, "Do you want to save the changes made to “Roof truss”?");
    EXPECT_EQ(fake.dialogs.savePanels.size(), 1u);
    EXPECT_FALSE(docs->askingToSave);
}

TEST_F(AskRevertTest, ASecondRequestWhileTheSheetIsUpIsStoppedAtOnce) {
    start();
    // Holding keeps the sheet's answer as a stored function until the test calls it, which leaves
    // the first request open.
    fake.dialogs.holdSheets = true;
    fake.dialogs.buttons = {2};
    std::optional<bool> first;
    docs->askToSaveIfEdited([&first](bool go) { first = go; });
    // The second caller gets false, not silence, and the first caller's callback is left alone.
    EXPECT_EQ(ask(), false);
    EXPECT_EQ(fake.dialogs.sheets.size(), 1u) << "no second sheet";
    EXPECT_FALSE(first.has_value());
    // Releases button 2, which needs no save, so the first answer is there without running the
    // queue.
    fake.dialogs.heldSheets.front()();
    EXPECT_EQ(first, true);
    EXPECT_FALSE(docs->askingToSave);
}

TEST_F(AskRevertTest, ARunningSaveIsWaitedForAndTheQuestionAskedAfresh) {
    start();
    bound();
    // With the page's answers held back, the save stops at its request for the text and `saving`
    // stays true.
    web->deferAnswers = true;
    docs->save(false);
    ASSERT_TRUE(docs->saving);
    std::optional<bool> answer;
    docs->askToSaveIfEdited([&answer](bool go) { answer = go; });
    EXPECT_FALSE(answer.has_value());
    EXPECT_EQ(web->callsContaining("identity()"), 0u) << "nothing asked while the save runs";
    // The save leaves the document clean: no sheet.
    pageEdited = false;
    // Deferring ends before the flush so that the questions which follow from it, including the
    // fresh one about edits, are answered at once. The queue then has to run for the save to
    // finish.
    web->deferAnswers = false;
    web->flushDeferred();
    fake.dispatch.runDue();
    EXPECT_FALSE(docs->saving);
    EXPECT_EQ(answer, true);
    EXPECT_TRUE(fake.dialogs.sheets.empty());
}

TEST_F(AskRevertTest, RevertWithoutABoundFileDoesNothing) {
    start();
    // Compared with a count taken here, so calls made during `start` do not matter.
    size_t calls = web->calls.size();
    docs->revertItem();
    EXPECT_TRUE(fake.dialogs.sheets.empty());
    EXPECT_EQ(web->calls.size(), calls);
}

TEST_F(AskRevertTest, RevertAsksThenReopensTheBoundFileEvenWhenClean) {
    start();
    pageEdited = false;
    std::string file = bound();
    // This sheet has its own order: 0 is Revert and 1 is Cancel.
    fake.dialogs.buttons = {1};
    docs->revertItem();
    ASSERT_EQ(fake.dialogs.sheets.size(), 1u);
    EXPECT_EQ(fake.dialogs.sheets[0].message, "Revert to the saved “Plan”?");
    EXPECT_EQ(fake.dialogs.sheets[0].informativeText,
              "The changes since the last save are put aside; Undo does not bring them back.");
    EXPECT_EQ(fake.dialogs.sheets[0].buttons, (std::vector<std::string>{"Revert", "Cancel"}));
    EXPECT_EQ(opens(), 0u) << "Cancel keeps the edits";

    fake.dialogs.buttons = {0};
    docs->revertItem();
    ASSERT_EQ(opens(), 1u);
    // The page is given the bare file name; the full path waits in `pendingTag` until the page
    // confirms the open.
    EXPECT_EQ(web->calls.back().args["n"], "Plan.quorvane");
    ASSERT_TRUE(docs->pendingTag);
    EXPECT_EQ(docs->pendingTag->url, file);
}

TEST_F(AskRevertTest, RevertInAGateRunReopensWithoutASheetAndLogsTheAnswer) {
    start(true);
    bound();
    docs->revertItem();
    EXPECT_TRUE(fake.dialogs.sheets.empty());
    EXPECT_EQ(opens(), 1u);
    // The logged line is the question followed by the title of the button taken for it.
    EXPECT_EQ(lines("dialogs"), Json::array({"Revert to the saved “Plan”? Revert"}));
}

TEST_F(AskRevertTest, TheRevertMenuItemReachesTheController) {
    start();
    bound();
    MenuItem item;
    item.action = "revertItem:";
    item.target = "documents";
    // Confirms the sheet, so the one open below proves that the whole revert ran and not just its
    // question.
    fake.dialogs.buttons = {0};
    app->menuItemChosen(item);
    EXPECT_EQ(fake.dialogs.sheets.size(), 1u);
    EXPECT_EQ(opens(), 1u);
}

// Opening the document that is open already, with unsaved changes, brings its window forward and
// hands the page nothing; Revert alone reopens it, after asking, and a clean one opens again.
TEST_F(AskRevertTest, TheOpenDocumentWithUnsavedChangesIsBroughtForwardNotReopened) {
    start();
    std::string file = bound();
    // The same serial and load keep the binding while the edited flag goes up; a different pair
    // would detach the file and the opens below would test something else.
    identity({{"serial", 5}, {"load", "L1"}, {"edited", true}});
    web->answerValue("openCancelled", true);
    // Cleared by hand so that a true value afterwards can come only from the opens.
    window->key = false;
    // The two calls differ only in the second argument, and just one of them makes the page hear
    // of a cancelled open.
    docs->open(file, false, 0);
    docs->open(file, true, 0);
    EXPECT_EQ(opens(), 0u);
    EXPECT_TRUE(window->key) << "the window comes to the front";
    EXPECT_EQ(web->callsContaining("quorvaneHost.openCancelled"), 1u) << "the page's panel hears nothing comes";
    EXPECT_EQ(docs->boundURL(), file);

    fake.dialogs.buttons = {0};
    docs->revertItem();
    ASSERT_EQ(opens(), 1u);
    EXPECT_EQ(docs->pendingTag->url, file);

    identity({{"serial", 5}, {"load", "L1"}, {"edited", false}});
    docs->open(file, false, 0);
    EXPECT_EQ(opens(), 2u);
}

// Another file of the open document's name, while it has unsaved changes: the page would take it
// for the same file, so the app asks first, naming both.
TEST_F(AskRevertTest, AnotherFileOfTheEditedDocumentsNameIsAskedAbout) {
    start();
    bound();
    identity({{"serial", 5}, {"load", "L1"}, {"edited", true}});
    // A subfolder gives a different path with the same last component, which is the part that the
    // page is sent.
    ASSERT_EQ(::mkdir(path("Home").c_str(), 0755), 0);
    const std::string other = path("Home/Plan.quorvane");
    writeFile(other, "{}");
    fake.dialogs.buttons = {1};
    docs->open(other, false, 0);
    ASSERT_EQ(fake.dialogs.sheets.size(), 1u);
    EXPECT_EQ(fake.dialogs.sheets[0].message, "Replace the unsaved changes to “Plan”?");
    EXPECT_EQ(fake.dialogs.sheets[0].informativeText,
              "“Plan.quorvane” in “Home” is another file of the same name. The changes made to the open document "
              "will be lost.");
    EXPECT_EQ(fake.dialogs.sheets[0].buttons, (std::vector<std::string>{"Replace", "Cancel"}));
    EXPECT_EQ(opens(), 0u) << "Cancel keeps the changes";

    fake.dialogs.buttons = {0};
    docs->open(other, false, 0);
    ASSERT_EQ(opens(), 1u);
    // The pending open holds the other file's path, although the bound file has the same name.
    EXPECT_EQ(docs->pendingTag->url, other);
}
