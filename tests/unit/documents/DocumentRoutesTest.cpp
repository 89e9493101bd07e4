// How the page's messages and state reach the documents.
#include "documents/DocumentsFixture.h"
#include "fakes/PageMessage.h"
#include "menus/CommandMenus.h"

using namespace quorvane;
using quorvane::fakes::sealed;
using quorvane::testing::DocumentsFixture;

namespace {

// Sends messages the way the page does, through the delegate's script entry and sealed with its
// own secret, so the routing is tested along with the document code behind it.
class DocumentRoutesTest : public DocumentsFixture {
protected:
    // Posts a "call" as the page script does; answers are collected as they come.
    void call(const std::string& op, std::optional<Json> arg = std::nullopt) {
        Json body = {{"kind", "call"}, {"op", op}};
        if (arg) body["arg"] = *arg;
        app->scriptMessage(sealed(body, app->bridgeSecret),
                           [this](MessageReply r) { replies.push_back(std::move(r)); });
    }
    // Replies in order of arrival. While an operation is still running its reply is absent, so the
    // size tells whether it has answered.
    std::vector<MessageReply> replies;
};

}  // namespace

TEST_F(DocumentRoutesTest, OpenPanelAnswersAtOnceAndOffersDocumentsAndImports) {
    launch();
    boot();
    call("openPanel");
    ASSERT_EQ(replies.size(), 1u);
    // The reply says that the request was taken. How the panel ended reaches the page separately,
    // through `openCancelled`.
    EXPECT_EQ(replies[0].value, Json(true));
    ASSERT_EQ(fake.dialogs.openPanels.size(), 1u);
    EXPECT_EQ(fake.dialogs.openPanels[0].extensions.size(), 26u);
    EXPECT_EQ(web->callsContaining("openCancelled"), 1u) << "the page hears that its panel was cancelled";
}

TEST_F(DocumentRoutesTest, SaveAnswersWhenTheSaveHasFinished) {
    launch();
    boot(5, "L1");
    web->deferAnswers = true;
    web->answerValue("saveText", Json{{"text", "{}"}, {"serial", 5}, {"load", "L1"}});
    web->answerValue("markSaved", true);
    fake.dialogs.saveAnswers.push_back(path("Saved.quorvane"));
    call("save");
    EXPECT_TRUE(replies.empty()) << "no answer before the page's text";
    // A save takes three steps here: this flush delivers the page's text, the queue writes the
    // file, and the second flush delivers the answer to `markSaved`.
    web->flushDeferred();
    fake.dispatch.runDue();  // the write, on the pool
    web->flushDeferred();
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].value, Json(true));
    EXPECT_EQ(readFile(path("Saved.quorvane")), "{}");

    // The page's answers are still deferred, so this save stays unfinished and adds no reply. The
    // next one is refused with false, which makes two replies with the one from above.
    call("save");
    call("save");
    ASSERT_EQ(replies.size(), 2u) << "the second save while one runs answers at once";
    EXPECT_EQ(replies[1].value, Json(false));
}

TEST_F(DocumentRoutesTest, GateDocumentsIsOnlyForGateRuns) {
    launch();
    call("gateDocuments", Json{{"openURL", "/etc/passwd"}});
    ASSERT_EQ(replies.size(), 1u);
    // Outside a gate run the operation answers as if it did not exist, and the presets stay
    // untouched.
    EXPECT_EQ(replies[0].error, "unknown op");
    EXPECT_FALSE(app->presets.openURL);
}

TEST_F(DocumentRoutesTest, GateDocumentsSetsThePresetsAndDescribesTheBinding) {
    launch(true);
    boot(3, "L1");
    std::string file = path("Bound.quorvane");
    writeFile(file, "{}");
    docs->setCurrent(file, 3, std::string("L1"));
    docs->stampFromDisk();
    // Only the last component of the save name is kept, so "../../escape/Out.quorvane" becomes
    // "Out.quorvane".
    call("gateDocuments", Json{{"openURL", file}, {"saveName", "../../escape/Out.quorvane"}});
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(app->presets.openURL, file);
    EXPECT_EQ(app->presets.saveName, "Out.quorvane") << "a gate save stays in the gate's folder";
    const Json& d = *replies[0].value;
    EXPECT_EQ(d["url"], file);
    EXPECT_EQ(d["serial"], 3);
    EXPECT_EQ(d["load"], "L1");
    EXPECT_EQ(d["title"], "Bound");
    EXPECT_EQ(d["representedURL"], file);
    EXPECT_EQ(d["windowEdited"], false);
    ASSERT_TRUE(docs->binding() && docs->binding()->diskDate);
    // The binding keeps whole nanoseconds and the record gives seconds. A double cannot hold every
    // nanosecond of a present-day date, so the comparison allows for rounding.
    EXPECT_DOUBLE_EQ(d["diskDate"].get<double>(), double(*docs->binding()->diskDate) / 1e9);
    // The two dates agree because nothing has written the file since it was stamped.
    EXPECT_EQ(d["fileDate"], d["diskDate"]);
}

TEST_F(DocumentRoutesTest, TheStatePushesIdentityReachesTheDocuments) {
    launch();
    std::string file = path("Pushed.quorvane");
    writeFile(file, "{}");
    // Sets up an open waiting for its tag, so the tag in the pushed identity is what binds the
    // file.
    docs->pendingTag = Documents::PendingOpen{"TAG", file, fake.dispatch.now()};
    call("state", Json{{"identity", {{"serial", 2}, {"load", "L1"}, {"tag", "TAG"}, {"edited", true}}}});
    EXPECT_EQ(docs->boundURL(), file);
    EXPECT_TRUE(window->edited);
    EXPECT_EQ(window->titleText, "Pushed");
}
