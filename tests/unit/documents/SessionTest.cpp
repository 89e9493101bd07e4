/*
 * Tests how an open document is remembered at quit and bound to its file again at the next launch.
 * At quit the page's text goes into a session copy, and a record of path, date and copy goes into
 * the defaults. At launch, once the page reports that it is no longer restoring, that record is
 * checked against the file's date, the session copy and the page's text. The fake defaults and the
 * test folder outlive app.reset(), so they carry state from one launch to the next. Page answers
 * are scripted after launch() and, for a relaunch, before boot().
 */
#include <cmath>

#include "documents/DocumentsFixture.h"
#include "platform/Files.h"

using namespace quorvane;
using quorvane::testing::DocumentsFixture;

namespace {

const std::string kDoc = R"({"format":"quorvane","savedAt":1,"document":{"objects":[{"id":1}]},"thumb":"a"})";
// The same document saved later: only what changes at every save differs.
const std::string kDocLater = R"({"format":"quorvane","savedAt":2,"document":{"objects":[{"id":1}]},"thumb":"b"})";
// Differs from kDoc in its objects, so it counts as an edit. The missing savedAt and thumb would
// not be enough, since the comparison ignores them.
const std::string kEditedDoc = R"({"format":"quorvane","document":{"objects":[{"id":1},{"id":2}]}})";

// Set sessionText before relaunch(), which passes its value to the page's answer. pageConfirms is
// read only when the page is asked, so a later change still takes effect.
class SessionTest : public DocumentsFixture {
protected:
    void SetUp() override {
        DocumentsFixture::SetUp();
        // The session copy is placed under this directory, so pointing it into the test's folder
        // keeps a run away from real user data.
        fake.env["XDG_DATA_HOME"] = folder + "/data";
    }
    // The page answers with this document text for `serial`.
    void pageText(const std::string& text, int64_t serial = 7) {
        // The load is fixed at L2, so a test that binds under another load has to script its own
        // saveText answer.
        web->answerValue("saveText", Json{{"text", text}, {"serial", serial}, {"load", "L2"}});
        web->answer("markSaved", [this](const Json& args) {
            markSavedArgs.push_back(args);
            return ScriptResult{Json(pageConfirms), std::nullopt};
        });
    }
    // A record as the last quit left it, for a file holding `onDisk`, and a session copy.
    std::string recorded(const std::string& onDisk, const std::string& session, bool gate = false) {
        // The record's date is read from the file just written, so a test that wants a mismatch
        // must shift the date or unlink the file afterwards. Disk dates are in nanoseconds and the
        // record holds seconds, hence the division by 1e9. Paths are stored plain here, while a
        // real quit stores file URIs; launches in these tests accept both.
        std::string file = path("Plan.quorvane");
        writeFile(file, onDisk);
        std::string copy = path("copy.quorvane");
        writeFile(copy, session);
        fake.defaults.values[gate ? "gateLastCleanDocument" : "lastCleanDocument"] = {
            {"path", file}, {"date", double(*Documents::diskDate(file)) / 1e9}, {"session", copy}};
        return file;
    }
    // Launches and lets the page report that it finished restoring.
    void relaunch(bool gate = false) {
        // The answers must be in place before boot() reports the page ready, because that report
        // starts the check of the record. runDue() then runs the work that was queued.
        launch(gate);
        pageText(sessionText);
        boot(7, "L2");
        fake.dispatch.runDue();
    }
    Json relaunchLines() { return lines("relaunch"); }

    std::string sessionText = kDoc;
    bool pageConfirms = true;
    std::vector<Json> markSavedArgs;
};

}  // namespace

TEST_F(SessionTest, SameDocumentComparesAsJsonIgnoringWhatChangesAtEverySave) {
    struct Case {
        const char* a;
        const char* b;
        bool same;
    };
    // Which keys are ignored depends on where they stand: ts is skipped directly inside d, but
    // counts at the top level or one object deeper, and savedAt inside d counts too. Numbers match
    // within a small tolerance: 0.30000000000000004 equals 0.3, yet 1000000 and 1000000.01 differ.
    // true equals 1 but not 2, and null does not equal 0. Text that does not parse equals nothing,
    // so even two empty strings are not the same document.
    const Case cases[] = {
        {R"({"x":1,"savedAt":1,"thumb":"a","docName":"A"})", R"({"x":1,"savedAt":2,"thumb":"b","docName":"B"})", true},
        {R"({"x":1,"savedAt":1})", R"({"x":1})", true},
        {R"({"d":{"ts":1,"docName":"A","k":2}})", R"({"d":{"ts":9,"k":2}})", true},
        {R"({"d":[{"docName":"A"}]})", R"({"d":[{"docName":"B"}]})", true},
        {R"({"ts":1})", R"({"ts":2})", false},
        {R"({"d":{"e":{"ts":1}}})", R"({"d":{"e":{"ts":2}}})", false},
        {R"({"d":{"savedAt":1}})", R"({"d":{"savedAt":2}})", false},
        {R"({"n":0.30000000000000004})", R"({"n":0.3})", true},
        {R"({"n":1000000})", R"({"n":1000000.01})", false},
        {R"({"n":5})", R"({"n":5.0})", true},
        {R"([true,false])", R"([1,0])", true},
        {R"([true])", R"([2])", false},
        {R"({"a":null})", R"({"a":null})", true},
        {R"({"a":null})", R"({"a":0})", false},
        {R"({"a":"1"})", R"({"a":1})", false},
        {R"({"a":[1,2]})", R"({"a":[1,2,3]})", false},
        {R"({"a":[1,2]})", R"({"a":[2,1]})", false},
        {R"({"a":1})", R"({"a":1,"b":1})", false},
        {R"({"a":1})", R"({"b":1})", false},
        {R"("text")", R"("text")", true},
        {R"({"a":1})", R"({"a":1)", false},
        {"", "", false},
    };
    // Both orders are tried because the comparison has to be symmetric, for example when a key
    // exists on one side only.
    for (const auto& c : cases) {
        EXPECT_EQ(Documents::sameDocument(c.a, c.b), c.same) << c.a << " vs " << c.b;
        EXPECT_EQ(Documents::sameDocument(c.b, c.a), c.same) << c.b << " vs " << c.a;
    }
}

TEST_F(SessionTest, ADeeplyNestedDocumentIsAnsweredWithoutRunningOutOfStack) {
    // The two texts are identical and well formed, so only the depth of 200000 can make the answer
    // false. At 100 levels the comparison still has to work.
    std::string deep = std::string(200000, '[') + std::string(200000, ']');
    EXPECT_FALSE(Documents::sameDocument(deep, deep));
    std::string fine = std::string(100, '[') + "1" + std::string(100, ']');
    EXPECT_TRUE(Documents::sameDocument(fine, fine));
}

TEST_F(SessionTest, TheSessionCopyLivesInTheApplicationsDataFolder) {
    launch();
    EXPECT_EQ(docs->sessionCopyURL(), folder + "/data/Quorvane/last-session.quorvane");
    EXPECT_TRUE(g_file_test((folder + "/data/Quorvane").c_str(), G_FILE_TEST_IS_DIR));
}

TEST_F(SessionTest, QuittingWithABoundFileKeepsTheTextAndARecord) {
    launch();
    boot(7, "L2");
    // The page's text differs from the file's, so the check on the copy shows that it came from
    // the page and not from disk.
    pageText(kDocLater);
    std::string file = path("Plan.quorvane");
    writeFile(file, kDoc);
    ::chmod(file.c_str(), 0600);
    // The folder as the engine would have made it, open to all, with last time's copy readable too.
    const std::string data = folder + "/data/Quorvane";
    // Folder and copy exist beforehand with wider modes, because a mode given at creation does not
    // change what is already there. The quit has to tighten both, to 0700 and 0600.
    g_mkdir_with_parents(data.c_str(), 0755);
    ::chmod(data.c_str(), 0755);
    writeFile(data + "/last-session.quorvane", "old");
    ::chmod((data + "/last-session.quorvane").c_str(), 0644);
    docs->setCurrent(file, 7, std::string("L2"));
    int done = 0;
    docs->rememberAtQuit([&done] { ++done; });
    // Going past the time limit lets a leftover timeout fire as well; done must still be 1, so the
    // completion runs once and not again for the timeout.
    fake.dispatch.advance(Documents::kQuitLimit + 1);
    EXPECT_EQ(done, 1);
    std::string copy = folder + "/data/Quorvane/last-session.quorvane";
    EXPECT_EQ(readFile(copy), kDocLater);
    // A 0600 document's text is read by no one else.
    struct stat st {};
    ASSERT_EQ(::stat(copy.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(data.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    auto record = fake.defaults.get("lastCleanDocument");
    ASSERT_TRUE(record);
    // The record names both files by URI rather than by plain path, which lets it hold names that
    // are not UTF-8.
    EXPECT_EQ((*record)["path"], fileURIFor(file));
    EXPECT_EQ((*record)["session"], fileURIFor(copy));
    EXPECT_DOUBLE_EQ((*record)["date"].get<double>(), double(*Documents::diskDate(file)) / 1e9);
    EXPECT_TRUE(lines("errors").empty());
}

TEST_F(SessionTest, QuittingWithoutAFileWithTextOrInTimeLeavesNoRecord) {
    // untitled binds no file, noAnswer scripts no reply, noText replies with an error, unwritable
    // blocks the copy's path, and stuck holds the reply back beyond the limit.
    enum class How { untitled, noAnswer, noText, unwritable, stuck };
    for (How how : {How::untitled, How::noAnswer, How::noText, How::unwritable, How::stuck}) {
        SCOPED_TRACE(int(how));
        // A stale record is planted so that the final check proves it is gone, not merely that no
        // new one was written.
        fake.defaults.values["lastCleanDocument"] = {{"path", "/old"}, {"date", 1.0}, {"session", "/old"}};
        launch();
        boot(7, "L2");
        if (how == How::noText) web->answerValue("saveText", Json{{"error", "busy"}});
        if (how == How::unwritable || how == How::stuck) pageText(kDoc);
        if (how == How::stuck) web->deferAnswers = true;
        // A directory standing at the copy's path makes the write fail even for root, whom
        // permission bits would not stop.
        if (how == How::unwritable) {
            ::mkdir((folder + "/data").c_str(), 0755);
            ::mkdir((folder + "/data/Quorvane").c_str(), 0755);
            ::mkdir((folder + "/data/Quorvane/last-session.quorvane").c_str(), 0755);
        }
        if (how != How::untitled) {
            writeFile(path("Plan.quorvane"), kDoc);
            docs->setCurrent(path("Plan.quorvane"), 7, std::string("L2"));
        }
        int done = 0;
        docs->rememberAtQuit([&done] { ++done; });
        fake.dispatch.runDue();
        if (how == How::stuck) {
            EXPECT_EQ(done, 0) << "waits for the page";
            // Reaching the limit completes the quit without the page. The reply flushed afterwards
            // must neither call done a second time nor store a record.
            fake.dispatch.advance(Documents::kQuitLimit);
            web->flushDeferred();  // a late answer changes nothing
        }
        EXPECT_EQ(done, 1);
        EXPECT_FALSE(fake.defaults.get("lastCleanDocument"));
        // The folder outlives this round, so the obstacle is removed; otherwise the stuck round
        // would meet it too and could pass for the wrong reason.
        if (how == How::unwritable) ::rmdir((folder + "/data/Quorvane/last-session.quorvane").c_str());
        app.reset();
    }
}

TEST_F(SessionTest, AGateRunStoresNothingAtQuit) {
    launch(true);
    boot(7, "L2");
    pageText(kDoc);
    writeFile(path("Plan.quorvane"), kDoc);
    docs->setCurrent(path("Plan.quorvane"), 7, std::string("L2"));
    int done = 0;
    docs->rememberAtQuit([&done] { ++done; });
    // No dispatch is run before this check, so a gate run has to complete before rememberAtQuit
    // returns.
    EXPECT_EQ(done, 1);
    EXPECT_EQ(web->callsContaining("saveText"), 0u);
    EXPECT_FALSE(fake.defaults.get("lastCleanDocument"));
}

TEST_F(SessionTest, TheRestoredDocumentEqualToItsFileIsBoundAndCountedSaved) {
    std::string file = recorded(kDoc, kDoc);
    // The page's text has another savedAt and thumb than the file, so binding depends on the
    // comparison of documents and not on equal bytes.
    sessionText = kDocLater;
    relaunch();
    ASSERT_EQ(docs->boundURL(), file);
    EXPECT_EQ(docs->binding()->serial, 7);
    EXPECT_EQ(docs->binding()->load, "L2");
    EXPECT_EQ(docs->binding()->diskDate, Documents::diskDate(file));
    EXPECT_EQ(lines("readopted"), Json::array({file}));
    ASSERT_EQ(markSavedArgs.size(), 1u);
    // The page is given the file name with its extension, while the window title below drops it.
    EXPECT_EQ(markSavedArgs[0], (Json{{"s", 7}, {"n", "Plan.quorvane"}, {"l", "L2"}}));
    EXPECT_EQ(web->callsContaining("return quorvaneHost.markSaved(s, n, 0, 0, l, true)"), 1u);
    EXPECT_EQ(web->callsContaining("quorvaneHost.saveText()"), 1u);
    EXPECT_EQ(window->title(), "Plan");
    EXPECT_FALSE(fake.defaults.get("lastCleanDocument")) << "read once";
}

TEST_F(SessionTest, APageThatDoesNotConfirmLeavesTheDocumentUntitled) {
    recorded(kDoc, kDoc);
    // Matching text alone is not enough: when markSaved answers false, no binding may remain.
    pageConfirms = false;
    relaunch();
    EXPECT_FALSE(docs->binding());
    EXPECT_FALSE(app->report().contains("readopted"));
}

TEST_F(SessionTest, AfterDontSaveTheEditedDocumentIsBoundWithoutTellingThePage) {
    // The page's text matches the session copy but not the file. The first match shows it is the
    // same session, the second result shows unsaved edits, so the file is bound and markSaved is
    // not called.
    std::string file = recorded(kDoc, kEditedDoc);
    sessionText = kEditedDoc;
    relaunch();
    EXPECT_EQ(docs->boundURL(), file);
    EXPECT_EQ(lines("readoptedEdited"), Json::array({file}));
    EXPECT_TRUE(markSavedArgs.empty());
}

TEST_F(SessionTest, EachFailureEndsWithOneLineAndTheDocumentUntitled) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::string line;
    };
    // A record without a date counts as no record, and a missing session key reads the same as a
    // deleted copy. In the last row the page's text differs from the copy, so the file is not
    // bound although its date still matches.
    const std::vector<Case> cases = {
        {"no record", [this] { fake.defaults.values.erase("lastCleanDocument"); },
         "no record"},
        {"no date",
         [this] { fake.defaults.values["lastCleanDocument"].erase("date"); },
         "no record"},
        {"no session",
         [this] { fake.defaults.values["lastCleanDocument"].erase("session"); },
         "no session copy"},
        {"session gone", [this] { ::unlink(path("copy.quorvane").c_str()); },
         "no session copy"},
        {"other serial", [this] { sessionText = ""; }, "no text"},
        {"different", [this] { sessionText = kEditedDoc; }, "a different session"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sessionText = kDoc;
        // The record is written anew before arrange() damages it, so one row's damage does not
        // reach the next.
        recorded(kDoc, kDoc);
        c.arrange();
        launch();
        if (sessionText.empty()) web->answerValue("saveText", Json{{"text", kDoc}, {"serial", 8}});
        pageText(sessionText);
        boot(7, "L2");
        fake.dispatch.runDue();
        EXPECT_EQ(relaunchLines(), Json::array({c.line}));
        EXPECT_FALSE(docs->binding());
        app.reset();
        fake.defaults.values.erase("lastCleanDocument");
    }
}

TEST_F(SessionTest, AFileTouchedSinceTheQuitIsNotReadoptedAndBothDatesAreLogged) {
    std::string file = recorded(kDoc, kDoc);
    // Read before the launch, which removes the record.
    double recordedDate = fake.defaults.values["lastCleanDocument"]["date"].get<double>();
    // One second lies beyond the half second that is tolerated.
    shiftDate(file, 1.0);
    relaunch();
    EXPECT_FALSE(docs->binding());
    char expected[128];
    // The log gives the date on disk first, then the recorded one, both in seconds with six
    // decimals.
    std::snprintf(expected, sizeof expected, "changed on disk %.6f vs %.6f", double(*Documents::diskDate(file)) / 1e9,
                  recordedDate);
    EXPECT_EQ(relaunchLines(), Json::array({expected}));
    EXPECT_FALSE(fake.defaults.get("lastCleanDocument")) << "removed once read with a path and a date";
}

TEST_F(SessionTest, AMissingFileLogsMinusOne) {
    std::string file = recorded(kDoc, kDoc);
    ::unlink(file.c_str());
    relaunch();
    auto line = relaunchLines().at(0).get<std::string>();
    // rfind with position 0 tests for a prefix. A missing file is logged as a bare -1 in place of
    // its date, and the recorded date after it is left unchecked.
    EXPECT_EQ(line.rfind("changed on disk -1 vs ", 0), 0u) << line;
}

TEST_F(SessionTest, ADateMovedByLessThanHalfASecondStillCounts) {
    std::string file = recorded(kDoc, kDoc);
    shiftDate(file, 0.4);
    relaunch();
    EXPECT_EQ(docs->boundURL(), file);
}

TEST_F(SessionTest, AQueuedOpenFindsTheSystemBusyOnceAndTheRecordStays) {
    recorded(kDoc, kDoc);
    launch();
    pageText(kDoc);
    writeFile(path("Other.quorvane"), "{}");
    // The open comes before the page has reported in, so it is still queued when the first
    // identity arrives. That report uses up the only attempt and logs busy; the second must add
    // nothing. The record is kept, unlike after an attempt that read it.
    app->applicationOpenFiles({path("Other.quorvane")});
    ASSERT_EQ(docs->queued.size(), 1u);
    identity({{"serial", 7}, {"load", "L2"}, {"restoring", false}});
    identity({{"serial", 7}, {"load", "L2"}, {"restoring", false}});
    fake.dispatch.runDue();
    EXPECT_EQ(relaunchLines(), Json::array({"busy"})) << "one attempt per process";
    EXPECT_TRUE(fake.defaults.get("lastCleanDocument"));
    EXPECT_TRUE(docs->relaunchChecked);
}

TEST_F(SessionTest, WhileRestoringNothingIsTried) {
    recorded(kDoc, kDoc);
    launch();
    pageText(kDoc);
    identity({{"serial", 7}, {"load", "L2"}, {"restoring", true}});
    // A report made while restoring must not use up the one attempt, or the report that follows
    // could no longer bind the file.
    EXPECT_FALSE(docs->relaunchChecked);
    EXPECT_FALSE(app->report().contains("relaunch"));
    identity({{"serial", 7}, {"load", "L2"}, {"restoring", false}});
    fake.dispatch.runDue();
    EXPECT_EQ(lines("readopted").size(), 1u);
}

TEST_F(SessionTest, AGateRunReadsItsOwnRecord) {
    // The user's record names another file, so binding the right one shows that the gate key was
    // read.
    fake.defaults.values["lastCleanDocument"] = {{"path", "/user/file.quorvane"}, {"date", 1.0}, {"session", "/x"}};
    std::string file = recorded(kDoc, kDoc, true);
    relaunch(true);
    EXPECT_EQ(docs->boundURL(), file);
    EXPECT_FALSE(fake.defaults.get("gateLastCleanDocument"));
    EXPECT_TRUE(fake.defaults.get("lastCleanDocument")) << "the user's record is not touched";
}

TEST_F(SessionTest, AQuitAndTheNextLaunchBindTheFileAgain) {
    std::string file = path("Plan.quorvane");
    writeFile(file, kDoc);
    launch();
    boot(3, "L1");
    // Serial and load match the binding set below. pageText() would answer with L2, which is not
    // this page's load.
    web->answerValue("saveText", Json{{"text", kDocLater}, {"serial", 3}, {"load", "L1"}});
    docs->setCurrent(file, 3, std::string("L1"));
    bool quit = false;
    app->closeAnswered = true;
    app->applicationShouldTerminate([&quit](bool go) { quit = go; });
    ASSERT_TRUE(quit);
    app.reset();

    // The page now reports serial 7 and load L2 instead of 3 and L1. The file is bound all the
    // same, as the record ties the session to a path, a date and a copy.
    relaunch();
    EXPECT_EQ(docs->boundURL(), file);
    EXPECT_EQ(lines("readopted"), Json::array({file}));
}

// A name in Latin-1 is bytes that are not UTF-8: it is kept byte for byte through the recent
// documents and the session record, and shown with a valid name.
TEST_F(SessionTest, ANameThatIsNotUtf8NamesTheSameFileAfterARelaunch) {
    // The byte E4 opens a three-byte UTF-8 sequence that the letter n cannot continue, so the name
    // is invalid. The n also ends the hex escape; a letter from a to f there would be read as part
    // of it.
    const std::string file = path("Pl\xe4n.quorvane");
    ASSERT_FALSE(g_utf8_validate(file.c_str(), -1, nullptr));
    launch();
    boot(7, "L2");
    pageText(kDoc);
    writeFile(file, kDoc);
    docs->setCurrent(file, 7, std::string("L2"));
    EXPECT_TRUE(g_utf8_validate(window->title().c_str(), -1, nullptr)) << window->title();
    EXPECT_EQ(window->title(), "Pl\xef\xbf\xbdn") << "shown with a replacement for the byte";
    EXPECT_EQ(docs->recents(), (std::vector<std::string>{file}));
    auto menu = docs->menuNeedsUpdate();
    ASSERT_FALSE(menu.empty());
    EXPECT_TRUE(g_utf8_validate(menu[0].title.c_str(), -1, nullptr));
    // In memory the payload keeps the raw byte, so it must be compared as a value; dumping it as
    // JSON text would fail.
    EXPECT_EQ(menu[0].payload, Json(file)) << "the item opens the very file";
    // What the store holds is plain JSON text, and still names the file.
    const std::string stored = fake.defaults.get("recentDocuments")->dump();
    // The store holds the byte percent-encoded, as %E4, which is plain ASCII and can be turned
    // back into the exact name.
    EXPECT_NE(stored.find("Pl%E4n.quorvane"), std::string::npos) << stored;

    int done = 0;
    docs->rememberAtQuit([&done] { ++done; });
    fake.dispatch.advance(Documents::kQuitLimit + 1);
    ASSERT_EQ(done, 1);
    ASSERT_TRUE(fake.defaults.get("lastCleanDocument"));
    Json record = *fake.defaults.get("lastCleanDocument");
    EXPECT_NO_THROW(record.dump()) << "valid JSON text";
    app.reset();

    sessionText = kDocLater;
    relaunch();
    EXPECT_EQ(docs->boundURL(), file) << relaunchLines().dump();
    EXPECT_EQ(lines("readopted").size(), 1u);
    // The byte is replaced by U+FFFD, three bytes in UTF-8, for display only; the binding above
    // still uses the raw name.
    EXPECT_EQ(markSavedArgs.at(0)["n"], "Pl\xef\xbf\xbdn.quorvane") << "the page gets a name it can show";
}
