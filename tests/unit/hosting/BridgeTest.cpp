/*
 * Posts messages to the native side of the page bridge and checks the replies and what they leave
 * behind in the logs, the clipboard and the page. Most tests launch an app on a fake platform,
 * wrap a body with the app's secret and pass it to scriptMessage(); the cdp gate test calls
 * Bridge::handle() with a bare context instead. A message counts only with the right secret and
 * from an accepted page address. Time and queued work move only when a test advances or runs the
 * fake dispatcher. The last tests check the script that carries the secret into the page.
 */
#include <gtest/gtest.h>

#include "fakes/FakeContext.h"
#include "fakes/PageMessage.h"
#include "hosting/Bridge.h"
#include "shell/LaunchedApp.h"

using namespace quorvane;
using quorvane::fakes::sealed;
using quorvane::testing::LaunchedApp;

namespace {

class BridgeTest : public LaunchedApp {
protected:
    // Posts `body` as the page script does, with the right secret beside its members.
    MessageReply post(const Json& body) { return postRaw(sealed(body, app->bridgeSecret)); }
    // Expects the reply before scriptMessage() returns, as no queued work is run here. With no
    // reply the test fails but goes on with an empty one, since indexing the empty list would be
    // undefined.
    MessageReply postRaw(const Json& message) {
        std::vector<MessageReply> replies;
        app->scriptMessage(message, [&](MessageReply r) { replies.push_back(std::move(r)); });
        EXPECT_EQ(replies.size(), 1u) << "every message is answered exactly once";
        return replies.empty() ? MessageReply{} : replies[0];
    }
    MessageReply call(const std::string& op, std::optional<Json> arg = std::nullopt) {
        Json body = {{"kind", "call"}, {"op", op}};
        // Without an argument the key is left out altogether, which is not the same message as one
        // with a null argument.
        if (arg) body["arg"] = *arg;
        return post(body);
    }
};

// A null value and no value are different answers: clipboardRead without input replies with null,
// while a logged line replies with neither value nor error.
struct Case {
    const char* name;
    Json body;
    std::optional<Json> value;         // the answer's value; none = no value
    std::optional<std::string> error;  // the answer's error; none = no error
};

}  // namespace

TEST_F(BridgeTest, EveryRefusalAndOpAnswersAsTheTableSays) {
    launch();
    // The rows run in order against one launched app, so their effects add up and are checked
    // together after the loop. A row that writes to the log, the look or the clipboard changes
    // those checks too.
    const std::vector<Case> cases = {
        {"a list carries no secret", Json::array({1, 2}), std::nullopt, "not the app page"},
        {"no kind", {{"msg", "x"}}, std::nullopt, "bad message"},
        {"a kind that is not text", {{"kind", 3}}, std::nullopt, "bad message"},
        {"an unknown kind", {{"kind", "shout"}}, std::nullopt, "unknown kind"},
        {"an error line", {{"kind", "error"}, {"msg", "it broke"}}, std::nullopt, std::nullopt},
        {"a console line", {{"kind", "console"}, {"msg", "said so"}}, std::nullopt, std::nullopt},
        {"console lines of one task", {{"kind", "console"}, {"lines", {"one", 2, "three"}}}, std::nullopt, std::nullopt},
        {"a call without op", {{"kind", "call"}}, std::nullopt, "unknown op"},
        {"an op that is not text", {{"kind", "call"}, {"op", 7}}, std::nullopt, "unknown op"},
        {"an unknown op", {{"kind", "call"}, {"op", "fly"}}, std::nullopt, "unknown op"},
        {"tavrelInstalled", {{"kind", "call"}, {"op", "tavrelInstalled"}}, false, std::nullopt},
        {"state with a map", {{"kind", "call"}, {"op", "state"}, {"arg", {{"appearance", "light"}}}}, std::nullopt,
         std::nullopt},
        {"state with a list", {{"kind", "call"}, {"op", "state"}, {"arg", Json::array()}}, std::nullopt, std::nullopt},
        {"gateWindowLook in a user run", {{"kind", "call"}, {"op", "gateWindowLook"}}, std::nullopt, "unknown op"},
        {"clipboardWrite text", {{"kind", "call"}, {"op", "clipboardWrite"}, {"arg", "copied"}}, true, std::nullopt},
        {"clipboardWrite a number", {{"kind", "call"}, {"op", "clipboardWrite"}, {"arg", 12}}, false, std::nullopt},
        {"clipboardWrite nothing", {{"kind", "call"}, {"op", "clipboardWrite"}}, false, std::nullopt},
        {"clipboardRead without input", {{"kind", "call"}, {"op", "clipboardRead"}}, nullptr, std::nullopt},
        // The document controller's ops are covered with the documents; the panel answers at once.
        {"openPanel", {{"kind", "call"}, {"op", "openPanel"}}, true, std::nullopt},
        // An announcement is taken whatever it holds; what counts is checked with the exports.
        {"expectDownload", {{"kind", "call"}, {"op", "expectDownload"}, {"arg", {{"name", "a.stl"}}}}, true, std::nullopt},
        {"expectDownload a list", {{"kind", "call"}, {"op", "expectDownload"}, {"arg", {1, 2}}}, true, std::nullopt},
        // Answered at once; the check itself runs on the next turn of the main queue.
        {"checkForUpdates", {{"kind", "call"}, {"op", "checkForUpdates"}}, true, std::nullopt},
        {"offerInfo of no offer", {{"kind", "call"}, {"op", "offerInfo"}, {"arg", "/__open/NOPE/a.quorvane"}},
         std::nullopt, "no such offer"},
        {"offerText of no offer", {{"kind", "call"}, {"op", "offerText"}, {"arg", "/__open/NOPE/a.quorvane"}},
         std::nullopt, "no such offer, or its text was read"},
        {"offerText of a number", {{"kind", "call"}, {"op", "offerText"}, {"arg", 4}}, std::nullopt,
         "no such offer, or its text was read"},
    };
    for (const auto& c : cases) {
        MessageReply reply = post(c.body);
        EXPECT_EQ(reply.value, c.value) << c.name;
        EXPECT_EQ(reply.error, c.error) << c.name;
    }
    EXPECT_EQ(lines("errors"), std::vector<std::string>{"it broke"});
    // The 2 between "one" and "three" is not text and is skipped, without losing the lines around
    // it.
    EXPECT_EQ(lines("console"), (std::vector<std::string>{"said so", "one", "three"}));
    // The later state message held a list and left the look from the map in place.
    EXPECT_EQ(app->pageLook.theme, "light");
    // The two refused writes that followed, a number and nothing, did not disturb the copied text.
    EXPECT_EQ(fake.general->text, "copied");
}

TEST_F(BridgeTest, AnOfferedFileIsDescribedAndItsTextHandedToThePageOnce) {
    launch();
    std::string path = folder + "/House.quorvane";
    // The accented letter takes two bytes in UTF-8, so the size expected below is 19, one more
    // than the number of characters.
    const std::string house = "{\"objects\": [\"é\"]}";
    std::ofstream(path) << house;
    auto offered = app->offerFile(path);
    ASSERT_TRUE(offered);
    // Prepares the fake page's result for the call that hands it the text, before offerText is
    // asked for.
    web().answerValue("quorvane.offerText", nullptr);
    // Answers that come once the pool and the page have done their part.
    auto ask = [&](const char* op) {
        std::vector<MessageReply> replies;
        app->scriptMessage(sealed({{"kind", "call"}, {"op", op}, {"arg", *offered}}, app->bridgeSecret),
                           [&](MessageReply r) { replies.push_back(std::move(r)); });
        // Each pass runs the work that is due, which may queue more. The limit of 20 makes a reply
        // that never comes fail the test instead of hanging it.
        for (int i = 0; i < 20 && replies.empty(); ++i) fake.dispatch.runDue();
        EXPECT_EQ(replies.size(), 1u) << op;
        return replies.empty() ? MessageReply{} : replies[0];
    };
    // Asking for the description does not use up the offer; the text can still be taken
    // afterwards.
    MessageReply info = ask("offerInfo");
    EXPECT_EQ(info.value, (Json{{"size", house.size()}, {"type", "application/octet-stream"}})) << info.error.value_or("");
    MessageReply text = ask("offerText");
    // The reply says only that the text was delivered. The text itself travels as an argument of
    // the page call, together with the offer's path, which tells the page which offer it belongs
    // to.
    EXPECT_EQ(text.value, true) << text.error.value_or("");
    ASSERT_EQ(web().callsContaining("quorvane.offerText"), 1u);
    EXPECT_EQ(web().calls.back().args["x"], house);
    EXPECT_EQ(web().calls.back().args["k"], *offered);
    EXPECT_EQ(ask("offerText").error, "no such offer, or its text was read");
}

TEST_F(BridgeTest, OnlyTheTopFrameScriptOfTheAppOriginIsHeard) {
    launch();
    const Json line = {{"kind", "error"}, {"msg", "x"}};
    // The bare body, as a sub-frame posts it; a wrong or missing secret; an envelope that is not a map.
    EXPECT_EQ(postRaw(line).error, "not the app page");
    EXPECT_EQ(postRaw(sealed(line, "guess")).error, "not the app page");
    EXPECT_EQ(postRaw(sealed(line, 1)).error, "not the app page");
    EXPECT_EQ(postRaw(sealed(line, "")).error, "not the app page");
    EXPECT_EQ(postRaw(Json::array({app->bridgeSecret, line})).error, "not the app page");
    EXPECT_EQ(postRaw(nullptr).error, "not the app page");
    // Texts that are no message: malformed, not a map, a map's text cut short.
    Json sealedLine = sealed(line, app->bridgeSecret);
    // A sealed message is JSON text held in a JSON string. Taking the text out lets the last row
    // drop its final brace, which leaves the right secret inside something that no longer parses.
    const std::string text = sealedLine.get<std::string>();
    for (const Json& posted : {Json("{"), Json("\"" + app->bridgeSecret + "\""), Json("[]"), Json(""),
                               Json(text.substr(0, text.size() - 1))})
        EXPECT_EQ(postRaw(posted).error, "not the app page") << posted.dump();
    // The same members as a map, not as text, are heard too.
    Json asMap = line;
    asMap["secret"] = app->bridgeSecret;
    EXPECT_FALSE(postRaw(asMap).error);

    // The right secret from a main frame of another origin: the script runs in every top frame.
    const std::vector<std::pair<std::string, bool>> origins = {
        {"quorvane-app://app/quorvane3d.html?safe=1", true},
        {"QUORVANE-APP://app/quorvane3d.html", true},
        {"https://example.com/quorvane3d.html", false},
        {"http://127.0.0.1:8000/", false},  // loopback counts only in a cdp gate
        {"about:blank", false},
        {"", false},
    };
    for (const auto& [url, heard] : origins) {
        // Set before each post, because the address the web view shows at that moment decides
        // whether the message is heard.
        web().currentURL = url;
        MessageReply reply = post(line);
        EXPECT_EQ(reply.error, heard ? std::nullopt : std::optional<std::string>("not the app page")) << url;
    }
    // One line from the message posted as a map and one from each of the two accepted addresses;
    // none of the refused messages was logged.
    EXPECT_EQ(lines("errors").size(), 3u);
}

TEST_F(BridgeTest, ACdpGateAlsoHearsLoopbackHttpPages) {
    // The context of a cdp gate on its own: nothing is launched, no server is started.
    fakes::FakeContext context(fake);
    context.gateRun = context.cdpGate = true;
    auto* raw = context.webView;
    const std::vector<std::pair<std::string, bool>> origins = {
        {"http://127.0.0.1:8000/page.html", true}, {"http://localhost/", true}, {"http://LOCALHOST:1/", true},
        {"https://127.0.0.1/", false},            {"http://127.0.0.2/", false}, {"http://example.com/", false},
        {"quorvane-app://app/quorvane3d.html", true},
    };
    for (const auto& [url, heard] : origins) {
        raw->currentURL = url;
        std::vector<MessageReply> replies;
        Bridge::handle(sealed({{"kind", "console"}, {"msg", url}}, context.secret), context,
                       [&](MessageReply r) { replies.push_back(std::move(r)); });
        // Stops the test if there is no reply, since the next line takes the first one.
        ASSERT_EQ(replies.size(), 1u);
        MessageReply& reply = replies[0];
        EXPECT_EQ(reply.error.has_value(), !heard) << url;
    }
}

// A line whose text is missing or not text is still logged, as an empty one. This differs from the
// entries of a "lines" list, where such an entry is left out.
TEST_F(BridgeTest, AMissingMessageTextLogsAnEmptyLine) {
    launch();
    post({{"kind", "error"}});
    post({{"kind", "console"}, {"msg", 5}});
    EXPECT_EQ(lines("errors"), std::vector<std::string>{""});
    EXPECT_EQ(lines("console"), std::vector<std::string>{""});
}

TEST_F(BridgeTest, ClipboardWriteRefusesTextOverTheLimitAndLeavesThePasteboard) {
    launch();
    ASSERT_EQ(call("clipboardWrite", "kept").value, true);
    // The count of clears is kept because a write that emptied the clipboard before checking the
    // size would lose the user's text, even though the reply was right.
    int clears = fake.general->clears;
    std::string big(64'000'000, 'a');
    EXPECT_EQ(call("clipboardWrite", big).value, false);
    EXPECT_EQ(fake.general->text, "kept");
    EXPECT_EQ(fake.general->clears, clears);
    // The largest text taken, counted in UTF-8 bytes.
    big.resize(Bridge::kClipboardLimit);
    EXPECT_EQ(call("clipboardWrite", big).value, true);
    EXPECT_EQ(fake.general->text->size(), Bridge::kClipboardLimit);
    // Two-byte characters, one past the limit's worth.
    std::string wide(2 * (Bridge::kClipboardLimit / 2 + 1), '\xc3');
    for (size_t i = 1; i < wide.size(); i += 2) wide[i] = '\xa9';
    EXPECT_EQ(call("clipboardWrite", wide).value, false);
}

TEST_F(BridgeTest, ClipboardReadNeedsRecentUserInputOutsideGates) {
    launch();
    ASSERT_EQ(call("clipboardWrite", "pasted").value, true);
    // Plays the part of a key press, from which the time allowed for reading is counted. The write
    // above needed no such input.
    fake.app.inputMonitor();
    fake.dispatch.advance(2.9);
    EXPECT_EQ(call("clipboardRead").value, "pasted");
    // The reads at 2.9 and 4.0 seconds place the end of the allowed time between them without
    // fixing it exactly.
    fake.dispatch.advance(1.1);  // four seconds after the key press
    EXPECT_EQ(call("clipboardRead").value, nullptr);
    // Input is made recent again so that the null below can come only from the empty clipboard and
    // not from the time limit.
    fake.app.inputMonitor();
    fake.general->clear();
    EXPECT_EQ(call("clipboardRead").value, nullptr) << "an empty pasteboard";
}

TEST_F(BridgeTest, AGateRunReadsItsPrivatePasteboardWithoutInputAndDescribesTheLook) {
    launchGate();
    // Null here means that the private clipboard is still empty, as a gate asks for no input: the
    // same call succeeds below, ten seconds on and without a key press.
    EXPECT_EQ(call("clipboardRead").value, nullptr);
    ASSERT_EQ(call("clipboardWrite", "gate text").value, true);
    fake.dispatch.advance(10);
    EXPECT_EQ(call("clipboardRead").value, "gate text");
    EXPECT_EQ(fake.general, nullptr) << "the desktop clipboard is never touched";

    MessageReply look = call("gateWindowLook");
    // Guards the reads below, which need a value. In a user run this op is refused as unknown.
    ASSERT_TRUE(look.value);
    EXPECT_EQ((*look.value)["background"], "#0a0d10");
    EXPECT_EQ((*look.value)["underPage"], "#0a0d10");
}

TEST_F(BridgeTest, TavrelInstalledAsksTheDesktopForTheRenderer) {
    launch();
    // With this desktop entry registered the answer turns to true; the table test, which registers
    // none, expects false.
    fake.workspace.applications["korrin.tavrel.desktop"] = {"/usr/share/applications/korrin.tavrel.desktop"};
    EXPECT_EQ(call("tavrelInstalled").value, true);
}

TEST_F(BridgeTest, JsStringIsAJsonStringLiteral) {
    // Quotes, backslashes and control characters are escaped, while other valid UTF-8 passes
    // unchanged. A byte that is not valid UTF-8 becomes the replacement character U+FFFD instead
    // of failing the call. A closing script tag is not escaped, so the result is fit for script
    // code but not for text inside an HTML script element.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "\"\""},
        {"plain", "\"plain\""},
        {"say \"hi\"\\", "\"say \\\"hi\\\"\\\\\""},
        {"line\nbreak\t\x01", "\"line\\nbreak\\t\\u0001\""},
        {"é ✓", "\"é ✓\""},
        {"</script>", "\"</script>\""},
        {"bad \xff byte", "\"bad \xef\xbf\xbd byte\""},
    };
    for (const auto& [text, literal] : cases) EXPECT_EQ(Bridge::jsString(text), literal) << text;
}

TEST_F(BridgeTest, ThePageScriptCarriesTheSecretVersionAndFlag) {
    std::string script = Bridge::pageScript("1.2 \"beta\"", false, "s3cr3t");
    // One call of the script's function: the secret, the version and the flag are its arguments.
    const std::string call = ")(\"s3cr3t\", \"1.2 \\\"beta\\\"\", false);\n";
    // Without this check a script shorter than the call would make the subtraction below wrap
    // around and substr() throw.
    ASSERT_GE(script.size(), call.size());
    EXPECT_EQ(script.substr(script.size() - call.size()), call);
    // The first and last find agree only if there is a single occurrence; the check above has
    // already shown that there is one.
    EXPECT_EQ(script.find("s3cr3t"), script.rfind("s3cr3t")) << "the secret is written once, in the call";
    EXPECT_NE(script.find("(function (secret, version, dev) {"), std::string::npos);
    EXPECT_NE(script.find("platform: \"linux\", version, dev, call"), std::string::npos);

    launch();
    // The script given to the web view at launch must be the one that holds this app's secret, or
    // the page's messages would be refused.
    EXPECT_EQ(fake.app.config->pageScript, app->pageScript());
    EXPECT_NE(app->pageScript().find(Bridge::jsString(app->bridgeSecret)), std::string::npos);
    // The ending is 9 characters long, counting the space and the line break.
    EXPECT_EQ(app->pageScript().substr(app->pageScript().size() - 9), ", true);\n") << "a development build";
    EXPECT_GE(app->bridgeSecret.size(), 32u);
    // A second delegate in the same process must get a secret of its own, so the secret cannot be
    // a constant or shared between instances.
    AppDelegate other(fake.platform, Bundle::fromInfo({}, std::nullopt));
    EXPECT_NE(other.bridgeSecret, app->bridgeSecret);
}
