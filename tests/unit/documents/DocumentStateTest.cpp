/*
 * Checks how the identity records sent by the page change the document state: the binding to a
 * file, the suggested name, the window's title and edited mark, and the restoring flag. Most tests
 * feed records straight to the controller and read its fields and the fake window. A binding holds
 * while serial and load stay the same, and an open becomes a binding when the page sends back its
 * tag. The last tests cover file name cleaning, the direct question about edits, and file dates.
 */
#include "documents/DocumentsFixture.h"

using namespace quorvane;
using quorvane::testing::DocumentsFixture;

namespace {

class DocumentStateTest : public DocumentsFixture {
protected:
    // Launches without `boot`, so each test starts before any identity has arrived, with
    // `restoring` still true and no page load known.
    void SetUp() override {
        DocumentsFixture::SetUp();
        launch();
    }
    // An open handed to the page, as `open` leaves it.
    void pending(const std::string& file, const std::string& tag) {
        writeFile(file, "{}");
        // The time matters: an open that is not confirmed is forgotten by its age.
        docs->pendingTag = Documents::PendingOpen{tag, file, fake.dispatch.now()};
    }
};

}  // namespace

TEST_F(DocumentStateTest, AnIdentityWithoutAnIntegerSerialChangesNothing) {
    // The first value stands for a missing serial; the others are text, a fraction and a boolean.
    // The rest of the record is valid and differs from the starting state, so a field applied
    // before the serial was checked would show.
    for (Json serial : {Json(), Json("3"), Json(2.5), Json(true)}) {
        Json record = {{"suggestedName", "House"}, {"edited", true}, {"load", "L9"}, {"restoring", false}};
        if (!serial.is_null()) record["serial"] = serial;
        identity(record);
        EXPECT_FALSE(window->edited) << serial;
        EXPECT_FALSE(docs->edited);
        EXPECT_EQ(docs->suggestedName, "Quorvane_project");
        EXPECT_EQ(window->titleText, "Quorvane");
        EXPECT_FALSE(docs->pageLoad);
        EXPECT_TRUE(docs->restoring);
    }
    // A record that is not an object is ignored in the same way.
    identity(Json::array({1, 2}));
    EXPECT_TRUE(docs->restoring);
}

// Characters outside the allowed set vanish without leaving a space, so "ground/floor" becomes
// "groundfloor". A name with nothing left falls back to the default. The limit is 80 characters,
// not bytes: ninety "λ" are cut to eighty, which is 160 bytes.
TEST_F(DocumentStateTest, SuggestedNamesKeepLettersNumbersAndSpaces) {
    struct Case {
        std::string sent, stored;
    } cases[] = {
        {"Plan: ground/floor α2", "Plan groundfloor α2"},
        {"..::!?/", "Quorvane_project"},
        {"a_b-c d", "a_b-c d"},
        {std::string(100, 'x'), std::string(80, 'x')},
        // Eighty Greek letters are eighty characters, not eighty bytes.
        {[] { std::string s; for (int i = 0; i < 90; ++i) s += "λ"; return s; }(),
         [] { std::string s; for (int i = 0; i < 80; ++i) s += "λ"; return s; }()},
    };
    int serial = 1;
    for (const auto& c : cases) {
        identity({{"serial", serial++}, {"suggestedName", c.sent}});
        EXPECT_EQ(docs->suggestedName, c.stored) << c.sent;
        EXPECT_EQ(window->titleText, c.stored) << c.sent;
    }
}

TEST_F(DocumentStateTest, TheIncomingNameIsComparedWithTheStoredCleanOne) {
    identity({{"serial", 1}, {"suggestedName", "House"}});
    // A title changed by hand works as a marker: it survives if the next identity leaves the title
    // alone and is overwritten if the name is handled again.
    window->titleText = "moved by someone else";
    identity({{"serial", 1}, {"suggestedName", "House"}});
    EXPECT_EQ(window->titleText, "moved by someone else") << "a clean name sent twice is handled once";

    identity({{"serial", 1}, {"suggestedName", "Shed!"}});
    EXPECT_EQ(window->titleText, "Shed");
    window->titleText = "moved by someone else";
    // The stored name is "Shed", so the incoming "Shed!" differs from it each time and the title
    // is set again.
    identity({{"serial", 1}, {"suggestedName", "Shed!"}});
    EXPECT_EQ(window->titleText, "Shed") << "a name that needs cleaning is cleaned again";

    docs->setCurrent(path("Bound.quorvane"), 1, std::string("L1"));
    identity({{"serial", 1}, {"load", "L1"}, {"suggestedName", "Barn"}});
    // The suggestion is still stored while a file is bound; it becomes the title once the file is
    // detached.
    EXPECT_EQ(docs->suggestedName, "Barn");
    EXPECT_EQ(window->titleText, "Bound") << "while bound the title is the file's";
}

TEST_F(DocumentStateTest, TheEditedFlagDrivesTheWindowsMark) {
    identity({{"serial", 1}, {"edited", true}});
    EXPECT_TRUE(window->edited);
    identity({{"serial", 1}});
    EXPECT_TRUE(window->edited) << "a missing flag is no change";
    // Text is not a boolean, so it counts as no change, just as a missing flag does.
    identity({{"serial", 1}, {"edited", "no"}});
    EXPECT_TRUE(window->edited);
    identity({{"serial", 1}, {"edited", false}});
    EXPECT_FALSE(window->edited);
}

TEST_F(DocumentStateTest, TheConfirmingTagBindsTheOpenedFileWithItsDate) {
    std::string file = path("First.quorvane");
    pending(file, "TAG-1");
    // A different tag leaves the open waiting; it neither binds nor drops it.
    identity({{"serial", 4}, {"load", "L1"}, {"tag", "TAG-2"}});
    EXPECT_FALSE(docs->binding()) << "another tag binds nothing";
    EXPECT_TRUE(docs->pendingTag);

    identity({{"serial", 5}, {"load", "L1"}, {"tag", "TAG-1"}});
    ASSERT_EQ(docs->boundURL(), file);
    // Serial and load come from the record that confirmed the tag, so the binding describes the
    // page state that really holds the file.
    EXPECT_EQ(docs->binding()->serial, 5);
    EXPECT_EQ(docs->binding()->load, "L1");
    EXPECT_EQ(docs->binding()->diskDate, Documents::diskDate(file));
    EXPECT_FALSE(docs->pendingTag);
    EXPECT_EQ(window->titleText, "First");
    EXPECT_EQ(window->represented, file);
}

TEST_F(DocumentStateTest, ANewLoadOrSerialDetaches) {
    // Gives the title something known to fall back to when the binding goes.
    identity({{"serial", 1}, {"suggestedName", "Sketch"}});
    struct Case {
        Json serial;
        Json load;
        bool stays;
    } cases[] = {
        {5, "L1", true},
        {5, "L2", false},
        {6, "L1", false},
        {5, nullptr, false},
    };
    for (const auto& c : cases) {
        // Bound again for each case, because a case that detaches leaves nothing for the next one
        // to test.
        docs->setCurrent(path("Bound.quorvane"), 5, std::string("L1"));
        Json record = {{"serial", c.serial}};
        // A null in the table means that the record has no load at all. A binding with load L1
        // does not match that, so the last case detaches.
        if (!c.load.is_null()) record["load"] = c.load;
        identity(record);
        EXPECT_EQ(docs->binding().has_value(), c.stays) << record;
        if (!c.stays) {
            EXPECT_EQ(window->titleText, "Sketch");
            EXPECT_FALSE(window->represented);
        }
    }
    // Both without a load name the same state.
    docs->setCurrent(path("Bound.quorvane"), 7, std::nullopt);
    docs->pageLoad.reset();
    identity({{"serial", 7}});
    EXPECT_TRUE(docs->binding());
}

TEST_F(DocumentStateTest, AnUnconfirmedOpenLapsesOnTheFirstIdentityAfterTenMinutes) {
    pending(path("Late.quorvane"), "TAG");
    // 599 seconds is just inside the ten minutes; the 2 added below make 601, just past them.
    fake.dispatch.advance(599);
    identity({{"serial", 1}});
    EXPECT_TRUE(docs->pendingTag);
    fake.dispatch.advance(2);
    EXPECT_TRUE(docs->pendingTag) << "only an identity forgets it";
    identity({{"serial", 1}});
    EXPECT_FALSE(docs->pendingTag);
    // The right tag arrives, but too late: the record it would have matched is gone.
    identity({{"serial", 2}, {"tag", "TAG"}});
    EXPECT_FALSE(docs->binding()) << "a lapsed open never binds";
}

TEST_F(DocumentStateTest, BindingWithNoLoadTakesTheLastReportedOne) {
    identity({{"serial", 3}, {"load", "L7"}});
    docs->setCurrent(path("Doc.quorvane"), 3, std::nullopt);
    ASSERT_TRUE(docs->binding());
    EXPECT_EQ(docs->binding()->load, "L7");
    // This is why the load is filled in. A binding without one would not match L7, and this
    // unchanged identity would detach it.
    identity({{"serial", 3}, {"load", "L7"}});
    EXPECT_TRUE(docs->binding());
}

// The extension starts at the last dot, so "a.b.quorvane" keeps "a.b". A leading dot starts no
// extension, so ".quorvane" stays whole and the title is never empty.
TEST_F(DocumentStateTest, TitlesDropOnlyTheLastExtension) {
    struct Case {
        std::string name, title;
    } cases[] = {{"House.quorvane", "House"}, {"a.b.quorvane", "a.b"}, {".quorvane", ".quorvane"}, {"plain", "plain"}};
    for (const auto& c : cases) {
        docs->setCurrent(path(c.name), 1, std::string("L"));
        EXPECT_EQ(window->titleText, c.title);
    }
}

TEST_F(DocumentStateTest, RestoringIsWhatThePageLastSaid) {
    identity({{"serial", 1}, {"restoring", true}});
    EXPECT_TRUE(docs->restoring);
    EXPECT_FALSE(docs->relaunchChecked);
    // Unlike the edited flag, where a missing value changes nothing, a missing `restoring` counts
    // as false.
    identity({{"serial", 1}});
    EXPECT_FALSE(docs->restoring) << "missing counts as finished";
    EXPECT_TRUE(docs->relaunchChecked) << "re-adoption is tried with the first finished restore";
}

TEST_F(DocumentStateTest, ANewPageLoadResetsTheController) {
    pending(path("P.quorvane"), "T");
    docs->setCurrent(path("Bound.quorvane"), 1, std::string("L1"));
    identity({{"serial", 1}, {"load", "L1"}, {"restoring", false}});
    ASSERT_FALSE(docs->restoring);
    // A navigation starts a new page whose state is unknown, so the binding and the waiting open
    // go and `restoring` is true until the new page says otherwise.
    app->didStartProvisionalNavigation();
    EXPECT_FALSE(docs->pendingTag);
    EXPECT_FALSE(docs->binding());
    EXPECT_FALSE(window->represented);
    EXPECT_TRUE(docs->restoring);
    EXPECT_FALSE(app->menusStarted);
}

// Leading dots, slashes, colons and control characters are dropped, and the default name stands in
// when nothing is left. The string with "\x01" is split in two because the hex escape would
// otherwise take in the "c" that follows it.
TEST_F(DocumentStateTest, SafeNamesAreFileNames) {
    struct Case {
        std::string text, name;
    } cases[] = {
        {"..hidden plan", "hidden plan"},
        {"/:/::", "Quorvane_project"},
        {"a\tb\x01" "c/d:e", "abcde"},
        {"", "Quorvane_project"},
        {"...", "Quorvane_project"},
        {std::string(300, 'n'), std::string(200, 'n')},
    };
    for (const auto& c : cases) EXPECT_EQ(Documents::safeName(c.text), c.name) << c.text;
    // Two hundred Greek letters would overflow a file name's bytes; the name stops before.
    std::string greek;
    for (int i = 0; i < 200; ++i) greek += "ω";
    // Each "ω" takes two bytes, so 200 of them are 400 bytes. The cut at 240 bytes keeps 120 whole
    // letters and splits none.
    std::string safe = Documents::safeName(greek);
    EXPECT_LE(safe.size(), 240u);
    EXPECT_EQ(safe, greek.substr(0, 240));
}

TEST_F(DocumentStateTest, EditedNowReadsOnlyABooleanTrue) {
    struct Case {
        Json answer;
        bool edited;
    } cases[] = {{true, true}, {false, false}, {"true", false}, {1, false}};
    for (const auto& c : cases) {
        // Drops the answer of the case before, so that each case hears just its own.
        web->answers.clear();
        web->answerValue("quorvaneHost.identity()", c.answer);
        std::optional<bool> got;
        docs->editedNow([&](bool e) { got = e; });
        EXPECT_EQ(got, c.edited) << c.answer;
    }
    web->answers.clear();
    // A script error gives false too, so the caller always gets an answer and is not left waiting.
    web->answerError("quorvaneHost.identity()", "ReferenceError");
    std::optional<bool> got;
    docs->editedNow([&](bool e) { got = e; });
    EXPECT_EQ(got, false);
}

TEST_F(DocumentStateTest, DiskDatesCarryNanoseconds) {
    std::string file = path("d.quorvane");
    writeFile(file, "x");
    // `UTIME_OMIT` leaves the access time alone; only the modification time is set.
    struct timespec times[2] = {{0, UTIME_OMIT}, {1'700'000'000, 123'456'789}};
    ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    // The product is 1.7e18, which needs 64 bits, hence the cast before multiplying. With the
    // nanoseconds added it is 1700000000123456789.
    EXPECT_EQ(Documents::diskDate(file), int64_t(1'700'000'000) * 1'000'000'000 + 123'456'789);
    // A file that is not there gives an empty optional, not a zero date.
    EXPECT_FALSE(Documents::diskDate(path("absent")));
}
