#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include <unistd.h>

#include "fakes/TempDir.h"
#include "gates/DocumentGate.h"
#include "menus/CommandMenus.h"
#include "platform/PrivateFolder.h"
#include "shell/LaunchedApp.h"

using namespace quorvane;
using quorvane::fakes::TempDir;
namespace fs = std::filesystem;

namespace {

class DocumentGateTest : public quorvane::testing::LaunchedApp {
protected:
    AppDelegate& launchDocuments(bool withData = true, const std::string& limit = "100000") {
        std::ofstream(folder + "/House.quorvane") << R"({"document":{"objects":[{"id":1},{"id":2}]}})";
        std::vector<std::string> args{"--gate", "documents", "--log", folder + "/result.json", "--auto", limit};
        if (withData) args.insert(args.end(), {"--data", folder + "/House.quorvane"});
        return launch(args);
    }
    // Runs the gate's timers until it has finished or `seconds` of its clock have passed.
    void runFor(double seconds) {
        for (double t = 0; t < seconds && !app->gateFinished(); t += 0.25) fake.dispatch.advance(0.25);
    }
    Json written() {
        std::ifstream in(folder + "/result.json");
        std::stringstream s;
        s << in.rdbuf();
        return Json::parse(s.str(), nullptr, false);
    }
    // The gate's working folder, found from the link root it points into it.
    std::string gateFolder() const {
        const char* root = g_getenv("TAVREL_LINK_ROOT");
        return root ? fs::path(root).parent_path().string() : std::string();
    }
};

TEST_F(DocumentGateTest, WithoutDataItEndsAtOnceWithTheReason) {
    launchDocuments(false);
    app->gate->run();
    EXPECT_TRUE(app->gateFinished());
    EXPECT_TRUE(fake.app.terminated);
    Json r = written();
    EXPECT_EQ(r["gate"], "documents");
    EXPECT_EQ(r["errors"], Json::array({"documents gate needs --data"}));
    EXPECT_FALSE(r.contains("result"));
    EXPECT_EQ(web().callsContaining("__quorvane"), 0u);
}

// A page that answers nothing and reports nothing: every wait runs out, every scenario records
// its failure value, and the sequence still reaches the end and writes the record.
TEST_F(DocumentGateTest, APageThatNeverAnswersStillGetsEveryScenarioRecorded) {
    // Another user planted the name the next gate would have used, as a link to a folder of the
    // user's: the gate neither writes the document's copies there nor empties it at the end.
    TempDir victim("victim");
    const std::string kept = victim.write("kept.txt", "the user's");
    const std::string planted = std::string(g_get_tmp_dir()) + "/quorvane-docgate-" + std::to_string(getpid());
    ASSERT_EQ(::symlink(victim.path().c_str(), planted.c_str()), 0);
    launchDocuments();
    app->menusStarted = true;
    app->gate->run();
    // The working files are there while it runs, in a new folder of the user's own, and the link
    // root points into them.
    const std::string working = gateFolder();
    EXPECT_EQ(working.rfind(std::string(g_getenv("XDG_RUNTIME_DIR")) + "/quorvane-docgate-", 0), 0u) << working;
    EXPECT_TRUE(PrivateFolder::isPrivate(working));
    EXPECT_TRUE(g_file_test((working + "/First.quorvane").c_str(), G_FILE_TEST_EXISTS));
    EXPECT_TRUE(g_file_test((working + "/Other.quorvane").c_str(), G_FILE_TEST_EXISTS));
    EXPECT_EQ(std::string(g_getenv("TAVREL_LINK_ROOT")), working + "/link");
    runFor(2000);
    ASSERT_TRUE(app->gateFinished());
    Json r = written();
    ASSERT_TRUE(r.contains("result")) << r.dump();
    const Json& res = r["result"];
    EXPECT_EQ(res["gridCheck"], (Json{{"before", nullptr}, {"after", nullptr}}));
    EXPECT_EQ(res["openAdopted"], false);
    EXPECT_EQ(res["representedURL"], nullptr);
    EXPECT_EQ(res["editedDot"], (Json{{"afterOpen", false}, {"afterEdit", false}, {"undoClears", true}, {"editAgain", false}}));
    EXPECT_EQ(res["settingDot"], (Json{{"set", false}, {"setBackClears", true}}));
    for (const char* key : {"saveToCurrent", "conflictRefused", "mtimeMoved", "replaceHeld", "cancelKeepsCurrent",
                            "sameNameDropNotAdopted", "replaceAdopts", "saveAsksThenAdopts", "reloadReboots",
                            "recentHasFirst"})
        EXPECT_EQ(res[key], false) << key;
    // Nothing was bound, so nothing had to be let go or cleared; no download was made.
    EXPECT_EQ(res["foreignReplaceClears"], true);
    EXPECT_EQ(res["reloadLetsGo"], true);
    EXPECT_EQ(res["noPanelFile"], true);
    EXPECT_EQ(res["savedObjects"], 2);
    EXPECT_EQ(res["tavrel"], "not installed");
    EXPECT_EQ(web().reloads, 1);
    // It asked the page what the scenarios need, in order, and cleaned up.
    EXPECT_EQ(app->presets.openURL, working + "/First.quorvane");
    EXPECT_EQ(app->presets.saveName, "SavedAs.quorvane");
    EXPECT_GE(web().callsContaining("__quorvaneOpenReplacePending"), 3u * 82u);
    EXPECT_EQ(web().callsContaining("__quorvaneOpenQuorvaneText(t, 'Other.quorvane')"), 1u);
    EXPECT_EQ(web().callsContaining("__quorvaneOpenQuorvaneText(t, 'Dropped.quorvane')"), 1u);
    EXPECT_FALSE(g_file_test(working.c_str(), G_FILE_TEST_EXISTS));
    EXPECT_EQ(std::distance(fs::directory_iterator(victim.path()), fs::directory_iterator()), 1);
    EXPECT_TRUE(g_file_test(kept.c_str(), G_FILE_TEST_IS_REGULAR));
    ::unlink(planted.c_str());
}

// The page reports Grid and the window's mark; the gate notes both and what running it did.
TEST_F(DocumentGateTest, GridIsReadBeforeAndAfterItsCommand) {
    launchDocuments();
    bool grid = false;
    web().answer("quorvaneHost.run(name)", [&](const Json& args) {
        if (args["name"] == "Grid") grid = !grid;
        return ScriptResult{Json("ok"), std::nullopt};
    });
    app->menusStarted = true;
    app->menus().pageState({{"checked", {{"Grid", grid}}}});
    app->gate->run();
    fake.dispatch.advance(0.1);
    // The page pushes its new state after the command.
    app->menus().pageState({{"checked", {{"Grid", grid}}}});
    runFor(2000);
    Json r = written();
    EXPECT_EQ(r["result"]["gridCheck"], (Json{{"before", false}, {"after", true}}));
}

// With the renderer installed the hand-over runs; sends that never land say so.
TEST_F(DocumentGateTest, ARendererSendThatNeverLandsIsRecorded) {
    fake.workspace.applications["korrin.tavrel.desktop"] = {"/usr/share/applications/korrin.tavrel.desktop"};
    launchDocuments();
    web().answerValue("__quorvaneTavrelAppSend", Json{{"sent", true}});
    web().answerValue("l.tavrelLink", "0a1b2c3d-0000-4000-8000-00000000abcd");
    app->menusStarted = true;
    app->gate->run();
    runFor(4000);
    Json t = written()["result"]["tavrel"];
    EXPECT_EQ(t["first"], (Json{{"sent", true}}));
    EXPECT_EQ(t["second"], (Json{{"sent", true}}));
    EXPECT_EQ(t["landed"], false);
    EXPECT_EQ(t["sends"], Json::array());
    EXPECT_EQ(t["held"], "0a1b2c3d-0000-4000-8000-00000000abcd");
}

TEST_F(DocumentGateTest, TheTimeLimitWritesTheFileWithoutAResult) {
    launchDocuments(true, "30");
    app->menusStarted = true;
    app->gate->run();
    runFor(2000);
    Json r = written();
    EXPECT_EQ(r["timedOut"], true);
    EXPECT_FALSE(r.contains("result"));
    size_t calls = web().calls.size();
    fake.dispatch.advance(500);
    EXPECT_EQ(web().calls.size(), calls) << "the scenarios stop once the gate has finished";
}

class EnvelopeSummaryTest : public quorvane::testing::LaunchedApp {
protected:
    std::string write(const std::string& name, const std::string& bytes) {
        std::string p = folder + "/" + name;
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }
};

TEST_F(EnvelopeSummaryTest, DescribesAnEnvelopeAndItsScene) {
    write("send-3.tavrel", std::string("\x1f\x8b\x08\x00rest", 8));
    std::string e = write("send-3.tavrellink",
                          R"({"v":1,"app":"quorvane","linkId":"x","seq":3,"model":"send-3.tavrel","ids":["a","b"],"scope":"all"})");
    EXPECT_EQ(envelopeSummary(e), (Json{{"envelope", "send-3.tavrellink"}, {"app", "quorvane"}, {"linkId", "x"},
                                        {"seq", 3}, {"model", "send-3.tavrel"}, {"ids", 2}, {"inFolder", true},
                                        {"bytes", 8}, {"gzip", true}}));
}

TEST_F(EnvelopeSummaryTest, EdgeCases) {
    ::mkdir((folder + "/sub").c_str(), 0755);
    write("sub/scene.tavrel", "plain");
    struct Case {
        const char* text;
        Json expected;
    };
    const Case cases[] = {
        {"not json", {{"envelope", "e.tavrellink"}, {"bad", "envelope"}}},
        {"[1,2]", {{"envelope", "e.tavrellink"}, {"bad", "envelope"}}},
        // A scene outside the envelope's folder, not gzip; ids that are not a list are left out.
        {R"({"model":"sub/scene.tavrel","ids":"a"})",
         {{"envelope", "e.tavrellink"}, {"model", "sub/scene.tavrel"}, {"inFolder", false}, {"bytes", 5}, {"gzip", false}}},
        // A missing scene has no size; "./" still names the envelope's own folder.
        {R"({"model":"./gone.tavrel"})", {{"envelope", "e.tavrellink"}, {"model", "./gone.tavrel"}, {"inFolder", true}}},
        {R"({"app":"quorvane"})", {{"envelope", "e.tavrellink"}, {"app", "quorvane"}, {"inFolder", false}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(envelopeSummary(write("e.tavrellink", c.text)), c.expected);
    }
    EXPECT_EQ(envelopeSummary(folder + "/missing.tavrellink"), (Json{{"envelope", "missing.tavrellink"}, {"bad", "envelope"}}));
}

}  // namespace
