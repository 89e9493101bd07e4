/*
 * Checks the Tavrel link against a real temporary folder: which link ids and roots are accepted,
 * how a send's envelope is written beside its model, and how the renderer is found and opened. The
 * envelope tests share one path: touch() puts down a model, writeEnvelope() writes the .tavrellink
 * next to it and clears older sends, then read() or entries() looks at what is on disk. Finding
 * and opening the renderer go through a fake workspace and a fake dispatch queue, so answers
 * arrive when the test runs that queue.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

#include <glib.h>

#include "documents/Documents.h"
#include "fakes/FakePlatform.h"
#include "fakes/TempDir.h"
#include "platform/AtomicReplace.h"
#include "platform/PrivateFolder.h"
#include "renderer/Tavrel.h"

using namespace quorvane;

namespace {

class TavrelTest : public ::testing::Test {
protected:
    void TearDown() override { ASSERT_TRUE(temp.remove()) << folder; }

    std::string touch(const std::string& name) {
        // The unnamed stream is destroyed at the end of this statement, which closes the file, so
        // its one byte is written before the path is returned.
        std::ofstream(folder + "/" + name) << "x";
        return folder + "/" + name;
    }
    // The folder's names, sorted, hidden ones included.
    std::vector<std::string> entries() {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }
    bool present(const std::string& name) {
        struct stat st {};
        // Any failure of stat counts as absent, not just a missing name.
        return ::stat((folder + "/" + name).c_str(), &st) == 0;
    }
    Json read(const std::string& path) {
        std::ifstream in(path);
        std::stringstream s;
        s << in.rdbuf();
        // An envelope that could not be opened gives empty text, which is not valid JSON, so
        // parsing throws and the test fails.
        return Json::parse(s.str());
    }

    // Must stay declared above folder: members are initialised in declaration order, and folder
    // takes its value from temp.path().
    fakes::TempDir temp{"tavrel"};
    std::string folder = temp.path();
    const std::string id = "0f8fad5b-d9cb-469f-a165-70867728950e";
};

TEST_F(TavrelTest, LinkIdsAreLowerCaseUuids) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"0f8fad5b-d9cb-469f-a165-70867728950e", true},
        {"0F8FAD5B-D9CB-469F-A165-70867728950E", false},  // capitals
        {"0f8fad5b-d9cb-469f-a16570867728950e", false},   // four groups
        {"0f8fad5b-d9cb-469f-a165-70867728950", false},   // short last group
        {"0f8fad5b-d9cb-469f-a165-70867728950e0", false}, // long last group
        {"0f8fad5b-d9cb-469f-a165-70867728950g", false},  // not hexadecimal
        {"../../etc-d9cb-469f-a165-70867728950e", false},
        {"", false},
    };
    // The text is printed on a mismatch, since the loop would otherwise not show which id was
    // judged wrongly.
    for (const auto& [text, valid] : cases) EXPECT_EQ(Tavrel::isLinkId(text), valid) << text;
}

TEST_F(TavrelTest, LinkRootHonoursTheEnvironmentOnlyInDevelopmentBuilds) {
    std::map<std::string, std::string> env{{"TAVREL_LINK_ROOT", folder}};
    // Stands in for the process environment. An absent name gives nullopt while a name set to
    // nothing gives an empty string, and the last check below needs that difference.
    auto lookup = [&env](const std::string& name) -> std::optional<std::string> {
        auto it = env.find(name);
        return it == env.end() ? std::nullopt : std::optional<std::string>(it->second);
    };
    const std::string standard = std::string(g_get_user_data_dir()) + "/Tavrel/Link";
    EXPECT_EQ(Tavrel::linkRoot(true, lookup), folder);
    EXPECT_EQ(Tavrel::linkRoot(false, lookup), standard);
    env["TAVREL_LINK_ROOT"] = "";
    // An override that is set but empty counts as unset, even in a development build, so the root
    // never becomes an empty path.
    EXPECT_EQ(Tavrel::linkRoot(true, lookup), standard);
}

TEST_F(TavrelTest, LinkFolderIsMadeOnlyForValidIds) {
    // The root does not exist yet and ends in a slash: both levels have to be made, and the
    // returned path has a single slash before the id.
    auto made = Tavrel::linkFolder(folder + "/root/", id);
    ASSERT_TRUE(made);
    EXPECT_EQ(*made, folder + "/root/" + id);
    EXPECT_TRUE(PrivateFolder::isPrivate(*made));
    // One the renderer made open to all is closed: it holds the document's scenes.
    ::chmod(made->c_str(), 0755);
    ASSERT_TRUE(Tavrel::linkFolder(folder + "/root", id));
    EXPECT_TRUE(PrivateFolder::isPrivate(*made));
    EXPECT_FALSE(Tavrel::linkFolder(folder + "/root", "../escape"));
    touch("file");
    EXPECT_FALSE(Tavrel::linkFolder(folder + "/file", id)) << "a file where the root should be";
}

TEST_F(TavrelTest, TheRendererIsFoundInSystemThenUserFoldersAndElsewhereOnlyInDevelopmentBuilds) {
    fakes::FakeWorkspace workspace;
    // Held by reference, so each assignment below changes what the workspace lists for the
    // renderer's desktop id. At first the list is empty, which has to give no path.
    auto& found = workspace.applications[Tavrel::kDesktopId];
    const std::string user = std::string(g_get_user_data_dir()) + "/applications/korrin.tavrel.desktop";
    const std::string build = "/work/build/share/applications/korrin.tavrel.desktop";
    const std::string system = "/usr/share/applications/korrin.tavrel.desktop";

    EXPECT_FALSE(Tavrel::installedPath(workspace, true));
    found = {build, user, system};
    // The system copy is listed last and still wins, so the choice goes by folder and not by the
    // workspace's order. The next case does the same for the user folder against the build folder.
    EXPECT_EQ(Tavrel::installedPath(workspace, false), system);
    found = {build, user};
    EXPECT_EQ(Tavrel::installedPath(workspace, false), user);
    found = {build};
    // With just the build copy left, a released build (false) finds nothing, while a development
    // build (true) falls back to it.
    EXPECT_FALSE(Tavrel::installedPath(workspace, false));
    EXPECT_EQ(Tavrel::installedPath(workspace, true), build);
}

TEST_F(TavrelTest, TheEnvelopeNamesTheLinkTheSendAndTheScene) {
    std::string model = touch("send-3.tavrel");
    // Each odd value tests one rule: the name has path characters, a colon and a control character
    // to lose, and the ids have lengths on both sides of the limit, 64 kept and 65 dropped.
    Json link = {{"linkId", id}, {"seq", 3}, {"scope", "some"}, {"docName", "../My: part\x01"},
                 {"ids", {"a", std::string(64, 'b'), std::string(65, 'c'), "d"}}};
    std::string envelope = Tavrel::writeEnvelope(model, link, 1700000000.75);
    EXPECT_EQ(envelope, folder + "/send-3.tavrellink");
    Json e = read(envelope);
    // The model is stored by file name without its folder, a camera that was not given becomes
    // null, and one over-long id is left out without losing its neighbours. The time 1700000000.75
    // loses its fraction and reads 22:13:20.
    EXPECT_EQ(e, (Json{{"v", 1}, {"app", "quorvane"}, {"linkId", id}, {"seq", 3}, {"scope", "some"},
                       {"model", "send-3.tavrel"}, {"docName", "My part"}, {"camera", nullptr},
                       {"ids", {"a", std::string(64, 'b'), "d"}}, {"sentAt", "2023-11-14T22:13:20Z"}}));
    EXPECT_EQ(entries(), (std::vector<std::string>{"send-3.tavrel", "send-3.tavrellink"})) << "nothing else is left";
    // Written compactly: one line, no spaces between members.
    std::ifstream in(envelope);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    // Comparing with dump() also rules out a newline at the end of the file.
    EXPECT_EQ(text, e.dump());
}

TEST_F(TavrelTest, EnvelopeDefaultsForMissingOrOddFields) {
    std::string model = touch("send-1.tavrel");
    // The scope "none" is not a known one and falls back to "all". No docName is given, so the
    // default name is used, and time 0 gives the start of 1970.
    Json e = read(Tavrel::writeEnvelope(model, {{"linkId", id}, {"seq", 1}, {"scope", "none"}, {"ids", {"a", 2}}}, 0));
    EXPECT_EQ(e["scope"], "all");
    EXPECT_EQ(e["docName"], "Quorvane_project");
    // Unlike an over-long string, which is dropped alone, a value of the wrong type empties the
    // whole list: the good id "a" goes too.
    EXPECT_EQ(e["ids"], Json::array()) << "a list holding a number gives no ids";
    EXPECT_EQ(e["sentAt"], "1970-01-01T00:00:00Z");
}

TEST_F(TavrelTest, AnInvalidLinkRequestIsRefused) {
    std::string model = touch("send-1.tavrel");
    // A request needs an object with a lower-case link id and a whole seq of at least 1. Zero,
    // negative, fractional and text values of seq are refused, as are a missing seq and an array
    // in place of the object.
    const std::vector<Json> bad = {
        Json::object(),
        {{"linkId", id}},
        {{"linkId", id}, {"seq", 0}},
        {{"linkId", id}, {"seq", -2}},
        {{"linkId", id}, {"seq", 1.5}},
        {{"linkId", id}, {"seq", "1"}},
        {{"linkId", "0F8FAD5B-D9CB-469F-A165-70867728950E"}, {"seq", 1}},
        Json::array({id, 1}),
    };
    for (const auto& link : bad) {
        try {
            Tavrel::writeEnvelope(model, link, 0);
            // Reached when no exception came. It records the failure and lets the loop go on to
            // the remaining requests.
            ADD_FAILURE() << link.dump();
        } catch (const Tavrel::Error& e) {
            EXPECT_EQ(e.code, 1);
            EXPECT_STREQ(e.what(), "the send names no link");
        }
    }
    // The refusal has to come before anything is written, so the folder holds no envelope after
    // all the bad requests.
    EXPECT_FALSE(present("send-1.tavrellink"));
}

TEST_F(TavrelTest, ASendRemovesAllButThePreviousSend) {
    // The mix covers complete pairs, halves of a pair, and names that merely look like a send: no
    // number, a letter after the number, another prefix, and a hidden part file.
    for (const char* name : {"send-1.tavrel", "send-1.tavrellink", "send-2.tavrel", "send-3.tavrellink", "send-4.tavrel",
                             "send-4.tavrellink", "send-x.tavrel", "send-.tavrel", "send-2b.tavrel", "other-1.tavrel",
                             ".send-2.tavrel.part"})
        touch(name);
    std::string model = touch("send-5.tavrel");
    // Writing the envelope of send 5 triggers the clearing. Sends 1 to 3 go and 4 stays beside 5,
    // so the send before the newest one can still be read.
    Tavrel::writeEnvelope(model, {{"linkId", id}, {"seq", 5}}, 0);
    for (const char* gone : {"send-1.tavrel", "send-1.tavrellink", "send-2.tavrel", "send-3.tavrellink"})
        EXPECT_FALSE(present(gone)) << gone;
    // A name has to match send-<number> with one of the two endings to be removed;
    // "send-2b.tavrel" stays although it begins with an old number.
    for (const char* kept : {"send-4.tavrel", "send-4.tavrellink", "send-5.tavrel", "send-5.tavrellink", "send-x.tavrel",
                             "send-.tavrel", "send-2b.tavrel", "other-1.tavrel", ".send-2.tavrel.part"})
        EXPECT_TRUE(present(kept)) << kept;
}

TEST_F(TavrelTest, ASecondEnvelopeOfTheSameSendReplacesTheFirst) {
    std::string model = touch("send-2.tavrel");
    Tavrel::writeEnvelope(model, {{"linkId", id}, {"seq", 2}, {"docName", "first"}}, 0);
    // Both calls give the same model and so the same envelope path; an existing file there must
    // not make the second write fail.
    Json e = read(Tavrel::writeEnvelope(model, {{"linkId", id}, {"seq", 2}, {"docName", "second"}}, 0));
    EXPECT_EQ(e["docName"], "second");
}

TEST_F(TavrelTest, AnEnvelopeThatCannotBeWrittenThrows) {
    // The folder "missing" was never made, so there is nowhere to put the envelope. The failure
    // has to surface as Tavrel::Error.
    EXPECT_THROW(Tavrel::writeEnvelope(folder + "/missing/send-1.tavrel", {{"linkId", id}, {"seq", 1}}, 0), Tavrel::Error);
}

TEST_F(TavrelTest, AnEnvelopeThatFailsHalfWayLeavesTheEarlierOneWhole) {
    std::string model = touch("send-2.tavrel");
    std::string envelope = Tavrel::writeEnvelope(model, {{"linkId", id}, {"seq", 2}, {"docName", "first"}}, 0);
    for (ReplaceStep step : {ReplaceStep::write, ReplaceStep::sync, ReplaceStep::rename}) {
        // The hook is asked at each step of the replacement. A nonzero answer makes that step fail
        // with this errno, and zero lets it go on, so each round breaks one step.
        replaceFault = [step](ReplaceStep at) { return at == step ? ENOSPC : 0; };
        try {
            Tavrel::writeEnvelope(model, {{"linkId", id}, {"seq", 2}, {"docName", "second"}}, 0);
            ADD_FAILURE() << "a failed write was reported as written";
        } catch (const Tavrel::Error& e) {
            EXPECT_EQ(e.code, ENOSPC);
            EXPECT_NE(std::string(e.what()).find("Could not write the envelope"), std::string::npos) << e.what();
        }
        // The hook is a global outside the fixture; left set, it would go on failing writes in
        // later tests.
        replaceFault = nullptr;
        EXPECT_EQ(read(envelope)["docName"], "first");
        // Just the model and the old envelope may remain, so the half-made file has to be cleaned
        // up after a failure at any of the three steps.
        EXPECT_EQ(entries(), (std::vector<std::string>{"send-2.tavrel", "send-2.tavrellink"}));
    }
}

TEST_F(TavrelTest, OpeningHandsTheFileToTheRendererAndAnswersOnTheMainQueue) {
    fakes::FakeWorkspace workspace;
    fakes::FakeDispatch dispatch;
    std::vector<std::pair<bool, std::string>> answers;
    auto record = [&answers](bool ok, std::string why) { answers.emplace_back(ok, why); };

    Tavrel::openFile(workspace, dispatch, true, "/l/send-1.tavrellink", record);
    EXPECT_TRUE(answers.empty()) << "never inside the call";
    // Runs the queue while the renderer is still not listed, which delivers the "not installed"
    // answer before the next line adds it.
    dispatch.runDue();
    workspace.applications[Tavrel::kDesktopId] = {"/usr/share/applications/korrin.tavrel.desktop"};
    Tavrel::openFile(workspace, dispatch, true, "/l/send-1.tavrellink", record);
    // Set after the second request but before its answer is delivered. That answer is still a
    // success, so the outcome is settled during the call and only the report waits for the queue.
    workspace.openFails = "no such program";
    Tavrel::openFile(workspace, dispatch, true, "/l/send-2.tavrellink", record);
    dispatch.runDue();
    EXPECT_EQ(answers, (std::vector<std::pair<bool, std::string>>{
                           {false, "Tavrel is not installed"}, {true, ""}, {false, "no such program"}}));
    // The first request is absent because there was no program to hand it to. The third is listed
    // although it failed, since the attempt itself reached the workspace.
    EXPECT_EQ(workspace.openedWith,
              (std::vector<std::pair<std::string, std::string>>{
                  {"/l/send-1.tavrellink", "/usr/share/applications/korrin.tavrel.desktop"},
                  {"/l/send-2.tavrellink", "/usr/share/applications/korrin.tavrel.desktop"}}));
}

}  // namespace
