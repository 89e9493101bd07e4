/*
 * Covers how the list of recently used documents is filled, shown, trimmed and cleared. Each test
 * launches the program through the fixture, puts real files in the fixture's folder and drives
 * `docs` directly or through menu items handed to `app`. Outcomes are read from the stored
 * "recentDocuments" value, from the desktop's list in `fake.workspace.recents`, and from the menu
 * that `docs` builds. The stored list and the shown one can differ, because entries whose file is
 * gone or is no regular file are left out only when the list is read. A gate run works on
 * `gateRecents` in memory and touches neither of the lasting lists.
 */
#include "documents/DocumentsFixture.h"
#include "platform/Files.h"

#include <sys/stat.h>

using namespace quorvane;
using quorvane::testing::DocumentsFixture;

namespace {

class RecentsTest : public DocumentsFixture {
protected:
    // The "opened" answer stands for a page that accepted the file. An open counts as successful
    // only with it, so a test of a failed open has to replace it first.
    void start(bool gate = false) {
        launch(gate);
        boot();
        web->answerValue("openFile", "opened");
    }
    // An empty object is enough content, since the page that would read it is scripted. A name
    // with a folder in it, such as "Work/Chair.quorvane", needs that folder made beforehand.
    std::string file(const std::string& name) {
        writeFile(path(name), "{}");
        return path(name);
    }
    // The stored list, each entry read back as the path it names.
    Json stored() const {
        // Null means that no list is stored at all, which a comparison tells apart from a stored
        // empty array.
        auto list = fake.defaults.get("recentDocuments");
        if (!list || !list->is_array()) return nullptr;
        Json paths = Json::array();
        // An entry that names no path shows up as "?" and so fails a comparison instead of
        // vanishing from it. Entries must be texts here, because `get<std::string>` throws on
        // anything else.
        for (const auto& entry : *list) paths.push_back(pathFromStored(entry.get<std::string>()).value_or("?"));
        return paths;
    }
    // Separators become "---" so that one comparison covers titles, order and the place of the
    // divider.
    std::vector<std::string> titles(const std::vector<MenuItem>& items) {
        std::vector<std::string> out;
        for (const auto& i : items) out.push_back(i.separator ? "---" : i.title);
        return out;
    }
};

}  // namespace

// The list goes from A to B, A and then to A, B: noting a known path moves it to the front. The
// desktop is told all three times, without that merging.
TEST_F(RecentsTest, NotingTwiceKeepsOneEntryAtTheFront) {
    start();
    std::string a = file("A.quorvane"), b = file("B.quorvane");
    docs->noteRecent(a);
    docs->noteRecent(b);
    docs->noteRecent(a);
    EXPECT_EQ(stored(), Json::array({a, b}));
    EXPECT_EQ(fake.workspace.recents, (std::vector<std::string>{a, b, a})) << "each use reaches the desktop's list";
}

// The limit is ten. D0 to D10 are noted in turn, so D10 comes first, D1 last, and D0 has dropped
// out.
TEST_F(RecentsTest, AnEleventhDocumentPushesOutTheOldest) {
    start();
    std::vector<std::string> files;
    for (int i = 0; i < 11; ++i) {
        files.push_back(file("D" + std::to_string(i) + ".quorvane"));
        docs->noteRecent(files.back());
    }
    Json expected = Json::array();
    for (int i = 10; i >= 1; --i) expected.push_back(files[i]);
    EXPECT_EQ(stored(), expected);
}

// The missing file is passed over when the list is read, and reading writes nothing back: the
// stored list still has both entries, newest first.
TEST_F(RecentsTest, ADeletedFileIsNotShownButStaysStored) {
    start();
    std::string kept = file("Kept.quorvane"), gone = file("Gone.quorvane");
    docs->noteRecent(kept);
    docs->noteRecent(gone);
    ::unlink(gone.c_str());
    EXPECT_EQ(docs->recents(), (std::vector<std::string>{kept}));
    EXPECT_EQ(titles(docs->menuNeedsUpdate()), (std::vector<std::string>{"Kept.quorvane", "---", "Clear Menu"}));
    EXPECT_EQ(stored(), Json::array({gone, kept}));
}

// An empty list has no separator, so the menu is one item long; one document makes it three. The
// target and action texts are what `app` goes by to bring a chosen item back to `docs`, and the
// payload carries the full path because the title shows only the name.
TEST_F(RecentsTest, TheMenuItemsOpenTheirFilesAndAnEmptyListShowsOnlyClearMenu) {
    start();
    auto empty = docs->menuNeedsUpdate();
    ASSERT_EQ(empty.size(), 1u);
    EXPECT_EQ(empty[0].title, "Clear Menu");
    EXPECT_EQ(empty[0].action, "clearRecents:");
    EXPECT_EQ(empty[0].target, "documents");

    std::string a = file("A.quorvane");
    docs->noteRecent(a);
    auto items = docs->menuNeedsUpdate();
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].title, "A.quorvane");
    EXPECT_EQ(items[0].action, "openRecent:");
    EXPECT_EQ(items[0].target, "documents");
    EXPECT_EQ(items[0].payload, a);
    EXPECT_TRUE(items[1].separator);

    app->menuItemChosen(items[0]);
    EXPECT_EQ(web->callsContaining("quorvaneHost.openFile"), 1u);
    ASSERT_TRUE(docs->pendingTag);
    EXPECT_EQ(docs->pendingTag->url, a);
}

// The payload can hold any JSON value, so `openRecent` has to check it: null, a number, a relative
// path and an empty text must all end before the page is called.
TEST_F(RecentsTest, AnItemWithoutAFileOpensNothing) {
    start();
    for (Json object : {Json(nullptr), Json(7), Json("relative.quorvane"), Json("")}) {
        MenuItem item;
        item.action = "openRecent:";
        item.payload = object;
        docs->openRecent(item);
    }
    EXPECT_EQ(web->callsContaining("quorvaneHost.openFile"), 0u);
}

// The holder item names its filler in `menuDelegate`. `menuWillOpen` answers an optional, which is
// checked before it is read.
TEST_F(RecentsTest, TheOpenRecentSubmenuIsFilledByTheControllerWhenItOpens) {
    start();
    docs->noteRecent(file("A.quorvane"));
    MenuItem holder;
    holder.title = "Open Recent";
    holder.menuDelegate = "documents";
    auto items = app->menuWillOpen(holder);
    ASSERT_TRUE(items);
    EXPECT_EQ(titles(*items), (std::vector<std::string>{"A.quorvane", "---", "Clear Menu"}));
}

// Clear Menu is the last item, hence `back()`. Clearing removes the stored key itself instead of
// leaving an empty array under it.
TEST_F(RecentsTest, ClearMenuForgetsTheListAndTheDesktopsEntries) {
    start();
    docs->noteRecent(file("A.quorvane"));
    MenuItem clear = docs->menuNeedsUpdate().back();
    app->menuItemChosen(clear);
    EXPECT_FALSE(fake.defaults.get("recentDocuments"));
    EXPECT_TRUE(fake.workspace.recents.empty());
    EXPECT_EQ(titles(docs->menuNeedsUpdate()), (std::vector<std::string>{"Clear Menu"}));
}

TEST_F(RecentsTest, AGateRunKeepsItsListInMemoryAndLeavesTheStoredOnesAlone) {
    // Both lists are seeded before the launch, so this also shows that starting a gate run leaves
    // them as they were.
    fake.defaults.values["recentDocuments"] = Json::array({"/kept/by/the/user.quorvane"});
    fake.workspace.recents = {"/kept/by/the/user.quorvane"};
    start(true);
    std::string a = file("A.quorvane");
    docs->noteRecent(a);
    EXPECT_EQ(docs->gateRecents, (std::vector<std::string>{a}));
    EXPECT_EQ(docs->recents(), (std::vector<std::string>{a}));
    docs->clearRecents();
    EXPECT_TRUE(docs->gateRecents.empty());
    EXPECT_EQ(stored(), Json::array({"/kept/by/the/user.quorvane"}));
    EXPECT_EQ(fake.workspace.recents, (std::vector<std::string>{"/kept/by/the/user.quorvane"}));
}

// The three ways in are an open, a binding and a pick in the page. The mesh goes through two of
// them and is not noted, while "Bound.QUORVANE" is, so the extension decides and its case does not
// matter.
TEST_F(RecentsTest, OpeningBindingAndPagePicksNoteDocumentsOnly) {
    start();
    std::string opened = file("Opened.quorvane"), mesh = file("Mesh.stl"), bound = file("Bound.QUORVANE"),
                picked = file("Picked.quorvane");
    docs->open(opened, false, 0);
    docs->open(mesh, false, 0);
    docs->setCurrent(bound, 1, std::string("L1"));
    // GLib allocates the URI, so it is released with `g_free` after the call. The mesh goes in as
    // a plain path, so one pick mixes both forms.
    gchar* uri = g_filename_to_uri(picked.c_str(), nullptr, nullptr);
    docs->pagePicked({uri, mesh});
    g_free(uri);
    EXPECT_EQ(stored(), Json::array({picked, bound, opened})) << "a picked file URL is kept as its path";
}

// The three values are a text, an object, and an array in which no entry names a path. Noting a
// document afterwards replaces the junk with a proper list of one.
TEST_F(RecentsTest, AStoredListThatIsNotAListOfTextsCountsAsEmpty) {
    start();
    std::string a = file("A.quorvane");
    for (Json junk : {Json("text"), Json::object({{"a", 1}}), Json::array({1, nullptr, ""})}) {
        fake.defaults.values["recentDocuments"] = junk;
        EXPECT_TRUE(docs->recents().empty()) << junk;
        docs->noteRecent(a);
        EXPECT_EQ(stored(), Json::array({a})) << junk;
    }
}

// Only a file the page opened as a document is a recent document: a folder or a pipe under a
// document's name is refused before the page sees it, and a file the page could not open is not
// listed.
TEST_F(RecentsTest, OnlyFilesThatOpenedAsDocumentsAreListed) {
    start();
    const std::string dir = path("Folder.quorvane"), fifo = path("Pipe.quorvane");
    ASSERT_EQ(::mkdir(dir.c_str(), 0755), 0);
    // With no writer at the other end, a plain blocking open of this pipe for reading would wait
    // forever, so the refusal has to come from the kind of file and not from reading it.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    docs->open(dir, false, 0);
    docs->open(fifo, false, 0);
    // The log uses the same words for both, while the sheets tell a folder from other kinds.
    EXPECT_EQ(lines("errors"), Json::array({"open Folder.quorvane: not a regular file", "open Pipe.quorvane: not a regular file"}));
    ASSERT_EQ(fake.dialogs.sheets.size(), 2u);
    EXPECT_EQ(fake.dialogs.sheets[0].message, "“Folder.quorvane” could not be opened");
    EXPECT_EQ(fake.dialogs.sheets[0].informativeText, "It is a folder, not a document file.");
    EXPECT_EQ(fake.dialogs.sheets[1].informativeText, "It is not a regular file.");
    EXPECT_EQ(web->callsContaining("quorvaneHost.openFile"), 0u) << "the page never sees them";
    EXPECT_FALSE(docs->pendingTag);

    const std::string broken = file("Broken.quorvane");
    // Earlier answers win, so the "opened" that `start` registered has to go before this one can
    // be heard.
    web->answers.clear();
    web->answerValue("openFile", "not a Quorvane document: no objects");
    docs->open(broken, false, 0);
    EXPECT_EQ(stored(), nullptr) << "nothing listed";

    // A list written before: the folder's entry is not shown.
    docs->noteRecent(dir);
    EXPECT_TRUE(docs->recents().empty());
}

// Unlike merely showing the menu, choosing an entry whose file is gone removes it from the stored
// list. The menu is built before the file is deleted because a fresh one would no longer offer it;
// `items[0]` is the file noted last.
TEST_F(RecentsTest, AFileThatCannotBeOpenedIsNamedWithWhyAndLeavesTheList) {
    start();
    std::string kept = file("Kept.quorvane"), gone = file("Gone.quorvane");
    docs->noteRecent(kept);
    docs->noteRecent(gone);
    auto items = docs->menuNeedsUpdate();  // the menu as it was shown, before the file went
    ::unlink(gone.c_str());
    app->menuItemChosen(items[0]);
    EXPECT_EQ(web->callsContaining("quorvaneHost.openFile"), 0u);
    ASSERT_EQ(fake.dialogs.sheets.size(), 1u);
    EXPECT_EQ(fake.dialogs.sheets[0].message, "“Gone.quorvane” could not be opened");
    EXPECT_NE(fake.dialogs.sheets[0].informativeText.find("moved or deleted"), std::string::npos)
        << fake.dialogs.sheets[0].informativeText;
    EXPECT_EQ(stored(), Json::array({kept}));
    EXPECT_EQ(lines("errors"), Json::array({"open Gone.quorvane: No such file or directory"}));
}

// Only names that clash get their folder added: the two Chair files do, Desk stays bare. The order
// is still newest first, and the tooltip gives the whole folder path where the title has just its
// last part.
TEST_F(RecentsTest, DocumentsOfOneNameInDifferentFoldersShowTheirFolders) {
    start();
    g_mkdir_with_parents(path("Work").c_str(), 0755);
    g_mkdir_with_parents(path("Home").c_str(), 0755);
    std::string work = file("Work/Chair.quorvane"), home = file("Home/Chair.quorvane"), desk = file("Desk.quorvane");
    for (const auto& p : {work, home, desk}) docs->noteRecent(p);
    auto items = docs->menuNeedsUpdate();
    EXPECT_EQ(titles(items), (std::vector<std::string>{"Desk.quorvane", "Chair.quorvane — Home", "Chair.quorvane — Work",
                                                       "---", "Clear Menu"}));
    EXPECT_EQ(items[1].toolTip, displayPath(path("Home")));
    EXPECT_EQ(items[2].toolTip, displayPath(path("Work")));
}
