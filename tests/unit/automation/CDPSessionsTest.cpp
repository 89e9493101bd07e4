// The Target domain and flat sessions on the fakes: attaching, the session id on every reply
// and event, commands shared with the connection's table, contexts per document, the remote
// objects of a world, console calls from the page hook, and the protocol descriptor.
#include <regex>

#include "CDPFixture.h"
#include "automation/CDPProtocolDescriptor.h"
#include "automation/CDPRemoteObjects.h"
#include "automation/CDPSessions.h"

namespace quorvane::testing {

namespace {

// Fixture that plays the page's half of the conversation. The server under test sends scripts to
// the fake web view; the constructor's evaluationAnswer takes such a script apart, passes the
// operation to runtime, and returns that answer as JSON text. Tests steer it through
// worldsWithout, by replacing runtime, or by replacing evaluationAnswer, and read back what
// arrived from runtimeCalls. The client's side goes through attach, send, sendLater and
// eventsNamed.
class CDPSessionsTest : public CDPServerTest {
protected:
    // Both handlers capture this and are looked up when a script arrives, so a test that assigns a
    // new runtime after construction still gets its scripts parsed here. A replacement has to push
    // to runtimeCalls itself if the test wants to inspect the calls.
    CDPSessionsTest() {
        // A world without the runtime answers that it has none until its world script is run; a
        // call answers with its operation and params read back.
        web->evaluationAnswer = [this](const std::string& script) -> ScriptResult {
            // The script that installs the runtime is recognised by its text. Running it lowers
            // the count of worlds without a runtime and gives back neither a value nor an error.
            // The count stops at zero, so installing in further worlds does no harm.
            if (script.find("const __quorvane") != std::string::npos) {
                if (worldsWithout > 0) --worldsWithout;
                return {};
            }
            // Its two arguments: the operation's name and its params' JSON text.
            size_t now = script.find(".now(\""), end = script.rfind(") : \"{");
            // A script without both markers is no runtime call, for example a hook or an emulation
            // script, and gets an empty answer. The end marker is searched from the back because
            // the client's own code stands before it and could contain similar text.
            if (now == std::string::npos || end == std::string::npos) return {};
            // The answer of a world that has no runtime yet. With worldsWithout at 1, the first
            // call ends here, the installing script then lowers the count to 0, and the repeated
            // call goes on to the parsing below.
            if (worldsWithout > 0) return asText({Json{{"install", true}}, std::nullopt});
            // The client's code, if any, follows the two texts.
            std::string inside = script.substr(now + 5, end - now - 5);
            // inside begins at the opening quote of the operation, since now + 5 skips .now( and
            // stops on the quote. Adding 4 steps over the quote, comma, blank and quote between
            // the two texts, so close stands on the first character of the params text. The loop
            // then moves two characters at a backslash, so that an escaped quote inside the JSON
            // does not end the text too early.
            size_t close = inside.find("\", \"") + 4;
            while (inside[close] != '"') close += inside[close] == '\\' ? 2 : 1;
            // Up to and including the closing quote the two arguments are valid JSON strings, so
            // brackets around them make an array the parser can unescape. What follows the quote
            // is the client's code, with its leading comma: for the expression 1 that is a comma,
            // a blank and () => (1, a newline and a closing parenthesis.
            Json args = Json::parse("[" + inside.substr(0, close + 1) + "]");
            // Parsed a second time because the params travel as JSON text inside a string: the
            // first pass took off the escaping, this one reads the object.
            Json p = Json::parse(args.at(1).get<std::string>());
            // The operation, its params and the code become one object, which is the shape the
            // tests later read from runtimeCalls as op, p and code.
            return asText(runtime({{"op", args.at(0)}, {"p", p}, {"code", inside.substr(close + 1)}}));
        };
        // The page's runtime: answers each operation the way the in-page script does.
        runtime = [this](const Json& args) -> ScriptResult {
                                    // Recorded before an answer is chosen, so operations that end
                                    // in an error can be inspected as well, and
                                    // runtimeCalls.back() is the latest call that reached the
                                    // runtime. A call answered with the install request does not
                                    // get this far.
                                    runtimeCalls.push_back(args);
                                    std::string op = args["op"];
                                    // Object ids given here are local to their world. The server
                                    // is expected to put the context's id in front before a client
                                    // sees them, so t.1 in context 3 would reach the client as
                                    // 3:t.1.
                                    if (op == "evaluate")
                                        return {Json{{"result", {{"type", "object"}, {"objectId", "t.1"}, {"className", "Object"}}}},
                                                std::nullopt};
                                    // A function whose value is a promise: its answer comes later, as a message.
                                    if (op == "call" && args["code"].get<std::string>().find("async () => 8") != std::string::npos)
                                        return {Json{{"later", "t:9"}}, std::nullopt};
                                    // Has to come after the test for the async function above,
                                    // which is a call too; in the other order the promise would be
                                    // answered with 7 at once and no settled message would be
                                    // waited for.
                                    if (op == "call") return {Json{{"result", {{"type", "number"}, {"value", 7}}}}, std::nullopt};
                                    // Fails for good and for bad ids alike, so a getProperties
                                    // test that uses a live object proves that the runtime's error
                                    // text is passed on to the client.
                                    if (op == "props") return {Json{{"error", "Could not find object with given id"}}, std::nullopt};
                                    // The size is 800 by 600 at a device pixel ratio of 2, so that
                                    // CSS pixels and device pixels differ in the layout metrics: a
                                    // client width of 800 becomes 1600 there. The scrollY of 10
                                    // likewise tells pageY from pageX.
                                    if (op == "view")
                                        return {Json{{"scrollX", 0}, {"scrollY", 10}, {"width", 800}, {"height", 600}, {"dpr", 2},
                                                     {"contentWidth", 800}, {"contentHeight", 2000}, {"clientWidth", 800},
                                                     {"clientHeight", 600}},
                                                std::nullopt};
                                    // Operations a test does not care about, such as listen,
                                    // succeed with an empty object instead of failing the command
                                    // that caused them.
                                    return {Json::object(), std::nullopt};
                                };
    }

    // The runtime's answer as the page sends it: its JSON text.
    static ScriptResult asText(ScriptResult answer) {
        // Wraps the dumped JSON in a JSON string, so the server has to parse it as it would the
        // text from a real page. An answer that holds only an error goes through unchanged.
        if (answer.value) answer.value = Json(answer.value->dump());
        return answer;
    }

    // The secret that marks the runtime's messages, from the page world's script.
    std::string hookSecret() {
        // Reads the secret back out of the first user script, where it is a run of capital hex
        // digits just before the handler's name and the page world's empty name. Without a script,
        // or without a match, the result is empty; most callers assert that it is not, because a
        // post with an empty secret would be dropped and the test would wait in vain.
        std::smatch found;
        if (web->userScripts.empty() ||
            !std::regex_search(web->userScripts[0], found, std::regex(R"re(\("([0-9A-F]+)", "quorvaneAutomation", ""\))re")))
            return "";
        return found[1];
    }

    // Sends a command, with a session id when one is given, and waits for its reply.
    Json send(Client& client, int id, const std::string& method, Json params = Json::object(), const std::string& session = "") {
        // An empty session leaves the sessionId out of the message, so the command goes to the
        // connection itself. That is how Target commands and the sessionless Runtime.evaluate are
        // sent in these tests.
        sendLater(client, id, method, std::move(params), session);
        return reply(client, id);
    }
    // Sends a command whose reply the test reads later.
    void sendLater(Client& client, int id, const std::string& method, Json params = Json::object(),
                   const std::string& session = "") {
        // Returns without waiting. It is needed where the reply depends on something the test does
        // next, such as a load event, a posted message or the fake clock moving on; send would
        // wait for a reply that cannot come yet.
        Json message = {{"id", id}, {"method", method}, {"params", params}};
        if (!session.empty()) message["sessionId"] = session;
        client.write(clientFrame(websocket::text, message.dump()));
    }
    // Filters the messages the client holds, in the order they came, so index 0 is the oldest
    // event and back() the newest. It does not wait for anything: callers use pump to wait for a
    // count, or settle before checking that nothing more arrived. Replies have no method and drop
    // out.
    std::vector<Json> eventsNamed(Client& client, const std::string& method) {
        std::vector<Json> out;
        for (const auto& m : client.messages())
            if (m.value("method", "") == method) out.push_back(m);
        return out;
    }
    // Opens a flat session on the one page and returns its id. It uses command id 1, which is why
    // the tests go on from 2. Every call opens another session, so two clients that attach get
    // different ids.
    std::string attach(Client& client) {
        Json got = send(client, 1, "Target.attachToTarget", {{"targetId", "page1"}, {"flatten", true}});
        return got["result"]["sessionId"];
    }
    // The operations that reached the runtime, oldest first. Some tests clear it to count the
    // calls of a single command.
    std::vector<Json> runtimeCalls;
    // The page runtime's behaviour for an operation given as op, p and code. Tests replace it to
    // answer with nodes, accessibility results or errors.
    std::function<ScriptResult(const Json&)> runtime;
    // How many times a world script still has to be run before runtime calls are answered. Zero,
    // the default, means that the runtime is already there.
    int worldsWithout = 0;
};

// Discovery is switched on first, so the client sees the page unattached and then sees that
// change. Auto-attach then opens a session for the page that already exists, and repeating the
// command must not open a second one.
TEST_F(CDPSessionsTest, DiscoveryAndAutoAttachAnnounceThePageAndASession) {
    auto client = upgraded();
    EXPECT_EQ(send(*client, 1, "Target.setDiscoverTargets", {{"discover", true}})["result"], Json::object());
    auto created = eventsNamed(*client, "Target.targetCreated");
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(created[0]["params"]["targetInfo"]["targetId"], "page1");
    EXPECT_EQ(created[0]["params"]["targetInfo"]["type"], "page");
    EXPECT_EQ(created[0]["params"]["targetInfo"]["attached"], false);

    // The page is not new and is not held up, yet waitForDebuggerOnStart must come back as
    // waitingForDebugger, because a client that set it goes on to send runIfWaitingForDebugger, as
    // the end of this test does.
    EXPECT_EQ(send(*client, 2, "Target.setAutoAttach",
                   {{"autoAttach", true}, {"waitForDebuggerOnStart", true}, {"flatten", true}})["result"],
              Json::object());
    auto attached = eventsNamed(*client, "Target.attachedToTarget");
    ASSERT_EQ(attached.size(), 1u);
    EXPECT_EQ(attached[0]["params"]["waitingForDebugger"], true);
    EXPECT_EQ(attached[0]["params"]["targetInfo"]["attached"], true);
    // The id is made by the server and known only from this event, since setAutoAttach itself
    // replies with an empty result.
    std::string session = attached[0]["params"]["sessionId"];
    // The page target's info changes to attached for whoever discovers targets.
    EXPECT_EQ(eventsNamed(*client, "Target.targetInfoChanged").back()["params"]["targetInfo"]["attached"], true);
    // A second identical call attaches nothing more.
    send(*client, 3, "Target.setAutoAttach", {{"autoAttach", true}, {"flatten", true}});
    EXPECT_EQ(eventsNamed(*client, "Target.attachedToTarget").size(), 1u);

    Json run = send(*client, 4, "Runtime.runIfWaitingForDebugger", Json::object(), session);
    // The whole reply is compared, so an additional member would fail as well as a missing
    // sessionId.
    EXPECT_EQ(run, Json({{"id", 4}, {"result", Json::object()}, {"sessionId", session}}));
}

// Wrong targets, missing flat mode and unknown sessions each have a fixed message, and a refused
// command leaves no session behind.
TEST_F(CDPSessionsTest, TargetErrorsSayWhy) {
    auto client = upgraded();
    // One row per refused command: what is sent and the exact error text expected. In the rows
    // that ask for flat sessions the flatten member is left out, not set to false, so the default
    // has to be the refusal.
    struct Case {
        const char* method;
        Json params;
        const char* says;
    } cases[] = {
        {"Target.attachToTarget", {{"targetId", "page2"}, {"flatten", true}}, "No target with given id found"},
        {"Target.attachToTarget", {{"targetId", "page1"}}, "Only flat sessions are supported: pass flatten true"},
        {"Target.setAutoAttach", {{"autoAttach", true}}, "Only flat sessions are supported: pass flatten true"},
        {"Target.getTargetInfo", {{"targetId", "nope"}}, "No target with given id found"},
        {"Target.detachFromTarget", {{"sessionId", "nope"}}, "No session with given id"},
        {"Target.activateTarget", {{"targetId", "nope"}}, "No target with given id found"},
    };
    // A fresh id for every command, so each reply read belongs to the row being checked.
    int id = 10;
    for (const auto& c : cases) {
        Json got = send(*client, id++, c.method, c.params);
        EXPECT_EQ(got["error"]["message"], c.says) << c.method;
    }
    // Creating and closing targets are known commands that this server refuses because it has a
    // single page. Just the words one page are checked here, so the rest of the sentence may
    // change freely.
    EXPECT_NE(send(*client, id++, "Target.createTarget", {{"url", "about:blank"}})["error"]["message"].get<std::string>().find(
                  "one page"),
              std::string::npos);
    EXPECT_NE(send(*client, id++, "Target.closeTarget", {{"targetId", "page1"}})["error"]["message"].get<std::string>().find(
                  "one page"),
              std::string::npos);
    // Checked after all the refusals: an attach that fails must not have announced a session on
    // the way.
    EXPECT_TRUE(eventsNamed(*client, "Target.attachedToTarget").empty());
}

// Commands sent in a session may be answered by the connection's own table. The client must not
// notice: the reply has its id and its session. Unknown methods, unknown sessions and sessions
// that were detached are then tried in turn.
TEST_F(CDPSessionsTest, SessionRepliesCarryTheSessionAndSharedMethodsKeepTheClientsId) {
    auto client = upgraded();
    std::string session = attach(*client);
    // Answered by the connection's own table, then sent back under the session.
    Json version = send(*client, 41, "Browser.getVersion", Json::object(), session);
    // The id is compared separately because a command handed on to another table could come back
    // under a number that table uses.
    EXPECT_EQ(version["id"], 41);
    EXPECT_EQ(version["sessionId"], session);
    EXPECT_EQ(version["result"]["userAgent"], "FakeWebKit/605.1.15");
    // An unsupported method is still answered within the session, so that a client matching
    // replies by session and id gets its error.
    Json unknown = send(*client, 42, "Runtime.disable", Json::object(), session);
    EXPECT_EQ(unknown["sessionId"], session);
    EXPECT_EQ(unknown["error"]["message"], "QuorvaneShell CDP: Runtime.disable not supported");
    // Accepted with no effect.
    EXPECT_EQ(send(*client, 43, "Performance.enable", Json::object(), session)["result"], Json::object());
    // With an unknown session the command is refused before any evaluation, and with a message of
    // its own.
    Json wrong = send(*client, 44, "Runtime.evaluate", {{"expression", "1"}}, "not-a-session");
    EXPECT_EQ(wrong["error"]["message"], "Session with given id not found.");

    // Detaching is sent on the connection, naming the session in the params. The event must come
    // once, and from then on the id is treated like one that never existed.
    send(*client, 45, "Target.detachFromTarget", {{"sessionId", session}});
    EXPECT_EQ(eventsNamed(*client, "Target.detachedFromTarget").size(), 1u);
    EXPECT_EQ(send(*client, 46, "Page.enable", Json::object(), session)["error"]["message"], "Session with given id not found.");
}

// Follows an object's id through its life: made by an evaluation, qualified with the context, sent
// back as this or as an argument, refused in another world. In between it checks how the runtime
// is installed on demand and how awaited values come back. The steps build on each other, since
// objectId and main are used to the end.
TEST_F(CDPSessionsTest, ObjectsAreQualifiedByContextAndThePageSocketKeepsObj) {
    auto client = upgraded();
    std::string session = attach(*client);
    send(*client, 2, "Runtime.enable", Json::object(), session);
    auto contexts = eventsNamed(*client, "Runtime.executionContextCreated");
    ASSERT_EQ(contexts.size(), 1u);
    // The id the server gave the page's own world. It is compared with prefixes of object ids
    // below, so the test does not depend on its value.
    int64_t main = contexts[0]["params"]["context"]["id"];
    EXPECT_EQ(contexts[0]["params"]["context"]["auxData"]["isDefault"], true);

    // The first evaluation finds no runtime in the world: the world's script makes it, and the
    // call is made again; later ones go straight to the runtime. All of it is plain evaluation:
    // nothing goes through the engine's function-call wrapper, whose argument parsing the page owns.
    worldsWithout = 1;
    // Marks taken before the first evaluation; the checks below count from them, so whatever
    // enabling the session evaluated does not matter.
    size_t before = web->calls.size(), evaluated = web->evaluations.size();
    Json got = send(*client, 3, "Runtime.evaluate", {{"expression", "({})"}}, session);
    std::string objectId = got["result"]["result"]["objectId"];
    EXPECT_EQ(objectId, std::to_string(main) + ":t.1");
    EXPECT_EQ(runtimeCalls.back()["op"], "evaluate");
    // Three scripts for one command: the call, which finds no runtime, the world's script, and the
    // same call again. The third must equal the first to the letter.
    ASSERT_EQ(web->evaluations.size(), evaluated + 3);
    EXPECT_NE(web->evaluations[evaluated + 1].find("const __quorvane"), std::string::npos);
    EXPECT_EQ(web->evaluations[evaluated + 2], web->evaluations[evaluated]);
    send(*client, 31, "Runtime.evaluate", {{"expression", "1"}}, session);
    // One script more and not three: the world has its runtime now, so nothing is installed again.
    ASSERT_EQ(web->evaluations.size(), evaluated + 4);
    // The command named none of these options, so this is what their absence becomes: no value by
    // copy, no waiting for a promise, and no object group.
    EXPECT_EQ(runtimeCalls.back()["p"], Json({{"byValue", false}, {"wait", false}, {"group", ""}}));
    // The expression is wrapped in a function, with a newline before the closing parenthesis.
    // Without it, an expression that ends in a line comment would swallow the parenthesis and fail
    // to parse.
    EXPECT_EQ(runtimeCalls.back()["code"], ", () => (1\n)");
    EXPECT_EQ(web->evaluationWorlds.back(), "");
    EXPECT_EQ(web->calls.size(), before);
    // Looks at the first call and the later one. The script between them, at evaluated + 1, is the
    // one that installs the runtime and is left out on purpose.
    for (size_t i : {evaluated, evaluated + 3})
        EXPECT_EQ(web->evaluations[i].find(hookSecret()), std::string::npos) << "the secret stays in the world's script";

    // An answer that does not read as JSON is an error of that command, not a lost reply.
    auto readable = web->evaluationAnswer;
    // A text cut off in the middle, an empty one and one that is no JSON at all. Each has to end
    // in an error reply; a parse failure that escaped would leave the client waiting.
    for (const char* text : {"{\"result\":", "", "undefined"}) {
        web->evaluationAnswer = [text](const std::string&) -> ScriptResult { return {Json(text), std::nullopt}; };
        Json broken = send(*client, 30, "Runtime.evaluate", {{"expression", "1"}}, session);
        EXPECT_EQ(broken["error"]["message"], "the page's answer could not be read") << text;
    }
    // Puts the parsing handler back; the calls below depend on it to reach runtime.
    web->evaluationAnswer = readable;

    // A value to await is answered by the runtime's "settled" message, which needs the secret and
    // may come before the call's own answer.
    auto post = [this](const Json& m) { web->messageHandlers["quorvaneAutomation"](Json(m.dump())); };
    // The function's text is the one the fixture answers with a ticket, t:9, in place of a value.
    // The value itself has to come in a settled message that names the same ticket.
    Json call = {{"functionDeclaration", "async () => 8"}, {"executionContextId", main}, {"awaitPromise", true},
                 {"returnByValue", true}, {"objectGroup", "g"}};
    Json eight = {{"result", {{"type", "number"}, {"value", 8}}}};
    // Written directly, without waiting: the reply cannot come until the test posts the settled
    // message further down.
    client->write(clientFrame(websocket::text, Json({{"id", 32}, {"method", "Runtime.callFunctionOn"}, {"params", call},
                                                     {"sessionId", session}}).dump()));
    // Waits until the call has reached the runtime, so the posts below meet a command that is on
    // its way.
    ASSERT_TRUE(pump(*client, [&] { return runtimeCalls.back()["op"] == "call"; }));
    // The message with the wrong secret carries the value 1 and the right one 8. If the first were
    // accepted, the reply below would show 1.
    post({{"secret", "guess"}, {"world", ""}, {"settled", "t:9"}, {"answer", {{"result", {{"type", "number"}, {"value", 1}}}}}});
    post({{"secret", hookSecret()}, {"world", ""}, {"settled", "t:9"}, {"answer", eight}});
    EXPECT_EQ(reply(*client, 32)["result"]["result"]["value"], 8);
    // From here the fake view holds its answers back, so the settled message can be posted before
    // the call's own answer has named its ticket.
    web->deferAnswers = true;
    client->write(clientFrame(websocket::text, Json({{"id", 33}, {"method", "Runtime.callFunctionOn"}, {"params", call},
                                                     {"sessionId", session}}).dump()));
    ASSERT_TRUE(pump(*client, [&] { return !web->deferred.empty(); }));
    // At this moment the server has not yet heard of t:9 for command 33. It must keep the message
    // until the call's answer arrives, or the reply would never be sent.
    post({{"secret", hookSecret()}, {"world", ""}, {"settled", "t:9"}, {"answer", eight}});
    web->deferAnswers = false;
    // Lets the held answers go in their order. Each is taken off the queue before it runs, so a
    // callback that touches the queue does not disturb the loop.
    while (!web->deferred.empty()) {
        auto next = std::move(web->deferred.front());
        web->deferred.pop_front();
        next();
    }
    EXPECT_EQ(reply(*client, 33)["result"]["result"]["value"], 8);

    // The object's own id goes back to its world.
    send(*client, 4, "Runtime.callFunctionOn",
         {{"functionDeclaration", "function () { return 7; }"}, {"objectId", objectId}, {"arguments", {{{"objectId", objectId}}}}},
         session);
    // The prefix is gone again: the runtime gets its own t.1, both as this and within the
    // arguments, where the qualified objectId becomes a plain id.
    EXPECT_EQ(runtimeCalls.back()["p"]["thisId"], "t.1");
    EXPECT_EQ(runtimeCalls.back()["p"]["args"], Json::array({{{"id", "t.1"}}}));
    EXPECT_EQ(send(*client, 5, "Runtime.getProperties", {{"objectId", objectId}}, session)["error"]["message"],
              "Could not find object with given id");
    // No context 99 exists. The error is worded like that of an object which is gone, so a client
    // needs to handle one case.
    EXPECT_EQ(send(*client, 6, "Runtime.getProperties", {{"objectId", "99:t.1"}}, session)["error"]["message"],
              "Could not find object with given id");

    // An isolated world runs in the engine's world of that name.
    Json world = send(*client, 7, "Page.createIsolatedWorld", {{"frameId", "page1"}, {"worldName", "utility"}}, session);
    // The isolated world is a context of its own with its own id, though it shows the same
    // document.
    int64_t isolated = world["result"]["executionContextId"];
    EXPECT_NE(isolated, main);
    send(*client, 8, "Runtime.evaluate", {{"expression", "1"}, {"contextId", isolated}}, session);
    EXPECT_EQ(web->evaluationWorlds.back(), "utility");
    Json crossed = send(*client, 9, "Runtime.callFunctionOn",
                        {{"functionDeclaration", "(x) => x"}, {"executionContextId", isolated},
                         {"arguments", {{{"objectId", objectId}}}}},
                        session);
    // objectId belongs to the page's world while the call names the isolated one. Ids are local to
    // a world, so handing t.1 across could hit a different object; the call is refused instead.
    EXPECT_EQ(crossed["error"]["message"], "Argument should belong to the same JavaScript world as target object");

    // Without a session the answer is the one object identifier, as before.
    web->evaluationAnswer = [](const std::string&) -> ScriptResult {
        // Evaluations without a session read an answer of another form, with a threw flag and the
        // value as JSON text, so the fixture's usual handler does not fit here.
        return {Json{{"threw", false}, {"type", "object"}, {"json", "{}"}, {"description", "Object"}}, std::nullopt};
    };
    Json plain = send(*client, 10, "Runtime.evaluate", {{"expression", "({})"}});
    // A fixed name and no context in front, unlike the ids given in a session. The reply has no
    // sessionId either.
    EXPECT_EQ(plain["result"]["result"]["objectId"], "obj");
    EXPECT_FALSE(plain.contains("sessionId"));
}

// One navigation from beginning to end, seen from a session with Runtime, Page and lifecycle
// events on. The state before it, a context, an object and a script for later documents, is set up
// first, so that the test can show what ends with the document and what survives.
TEST_F(CDPSessionsTest, ALoadEndsTheOldContextsAndReportsTheLifecycleOfTheNavigation) {
    auto client = upgraded();
    std::string session = attach(*client);
    send(*client, 2, "Runtime.enable", Json::object(), session);
    send(*client, 3, "Page.enable", Json::object(), session);
    send(*client, 4, "Page.setLifecycleEventsEnabled", {{"enabled", true}}, session);
    send(*client, 5, "Page.addScriptToEvaluateOnNewDocument", {{"source", "//x"}, {"worldName", "utility"}}, session);
    // The world's console hook goes first, then the client's script.
    ASSERT_EQ(web->worldScripts.size(), 2u);
    EXPECT_EQ(web->worldScripts[0].first, "utility");
    // The hook is made for a world by name, and that name has to be in its script so that messages
    // from it can be told apart from those of the page world.
    EXPECT_NE(web->worldScripts[0].second.find("\"quorvaneAutomation\", \"utility\")"), std::string::npos);
    EXPECT_EQ(web->worldScripts[1], (std::pair<std::string, std::string>{"utility", "//x"}));
    // Kept to check later that precisely this context is reported as destroyed.
    int64_t oldMain = eventsNamed(*client, "Runtime.executionContextCreated")[0]["params"]["context"]["id"];
    // An object of the document that is about to go; its id is tried again at the very end.
    Json object = send(*client, 6, "Runtime.evaluate", {{"expression", "({})"}}, session);

    // A bad address is a result with an errorText and not a protocol error, which is how clients
    // read failed navigations. It starts nothing, so the load awaited below is the first one.
    EXPECT_EQ(send(*client, 8, "Page.navigate", {{"url", "not a url"}}, session)["result"]["errorText"],
              "Cannot navigate to invalid URL");
    // A navigation is answered when its document has arrived.
    sendLater(*client, 7, "Page.navigate", {{"url", "quorvane-app://app/automation-fixture.html"}}, session);
    // Command 7 has no reply yet. Once the view has been asked to load, the test can play the
    // engine and report the document's arrival.
    ASSERT_TRUE(pump(*client, [&] { return !web->loads.empty(); }));
    EXPECT_EQ(web->loads.back(), "quorvane-app://app/automation-fixture.html");

    server->event("Page.loadEventFired", {{"timestamp", 1.0}});
    // The load event is what completes the command. Its loaderId is the new document's, and the
    // events below are all compared with it.
    std::string loader = reply(*client, 7)["result"]["loaderId"];
    ASSERT_FALSE(loader.empty());
    // Replies and events travel through the socket, so the test waits for the end of the load to
    // be told before it looks at the events that belong to it.
    ASSERT_TRUE(pump(*client, [&] { return eventsNamed(*client, "Page.frameStoppedLoading").size() == 1; }));
    std::vector<std::string> lifecycle;
    for (const auto& e : eventsNamed(*client, "Page.lifecycleEvent")) {
        // Checked for every lifecycle event received, so events repeated for the document before,
        // with another loader, would fail here.
        EXPECT_EQ(e["params"]["loaderId"], loader);
        lifecycle.push_back(e["params"]["name"]);
    }
    EXPECT_EQ(lifecycle, (std::vector<std::string>{"init", "DOMContentLoaded", "load"}));
    EXPECT_EQ(eventsNamed(*client, "Page.frameNavigated")[0]["params"]["frame"]["loaderId"], loader);
    // The old context is ended by its id and in addition all contexts are said to be cleared,
    // once. A client that listens to either event ends up with the same picture.
    EXPECT_EQ(eventsNamed(*client, "Runtime.executionContextDestroyed")[0]["params"]["executionContextId"], oldMain);
    EXPECT_EQ(eventsNamed(*client, "Runtime.executionContextsCleared").size(), 1u);
    // The new document has its page world and the world that has a script on new documents.
    auto created = eventsNamed(*client, "Runtime.executionContextCreated");
    // Three in total: the page world of the old document, then the page world and the utility
    // world of the new one. Registering a script for utility made no context in the old document.
    ASSERT_EQ(created.size(), 3u);
    EXPECT_EQ(created[2]["params"]["context"]["name"], "utility");
    EXPECT_EQ(send(*client, 9, "Page.getFrameTree", Json::object(), session)["result"]["frameTree"]["frame"]["loaderId"], loader);
    // The old document's objects went with it.
    Json stale = send(*client, 10, "Runtime.callFunctionOn",
                      {{"functionDeclaration", "function () {}"}, {"objectId", object["result"]["result"]["objectId"]}}, session);
    EXPECT_EQ(stale["error"]["message"], "Could not find object with given id");
    // A look over everything received: events from the page's domains carry the session. Target
    // events are left out because they belong to the connection, and replies have no method.
    for (const auto& m : client->messages()) {
        if (m.contains("method") && m["method"].get<std::string>().rfind("Target.", 0) != 0) {
            EXPECT_EQ(m["sessionId"], session);
        }
    }
}

// The frame model hears the main document's DOMContentLoaded ahead of its load: the clients'
// domcontentloaded waits end then, once per document, and the load still comes from the engine.
TEST_F(CDPSessionsTest, TheMainDocumentsContentLoadedComesBeforeItsLoad) {
    auto client = upgraded();
    std::string session = attach(*client);
    send(*client, 2, "Page.enable", Json::object(), session);
    send(*client, 3, "Page.setLifecycleEventsEnabled", {{"enabled", true}}, session);
    // The observer is set by the server. If it were empty, the calls below would throw
    // std::bad_function_call instead of failing with a clear line.
    ASSERT_TRUE(web->frameObserver);
    // Waits until the count is exactly the one given and reports whether that happened. A later
    // check of the same count catches an event that came too many.
    auto heard = [&](const char* name, size_t count) {
        return pump(*client, [&] { return eventsNamed(*client, name).size() == count; });
    };
    FrameEvent contentLoaded;
    contentLoaded.kind = FrameEvent::lifecycle;
    contentLoaded.name = "DOMContentLoaded";
    // Before any document the frame model said began, it is no document's.
    web->frameObserver(contentLoaded);
    // Kind and frame keep their defaults, which stands for the main frame showing a new document
    // at this address.
    FrameEvent committed;
    committed.url = "http://127.0.0.1:9/page.html";
    web->frameObserver(committed);
    ASSERT_TRUE(heard("Page.frameNavigated", 1));
    // Reported twice on purpose: the second word about the same document must not become a second
    // event. The count is checked again after the load, when a late duplicate would have arrived.
    web->frameObserver(contentLoaded);
    web->frameObserver(contentLoaded);
    ASSERT_TRUE(heard("Page.domContentEventFired", 1));
    // At this point content has loaded but the page has not, which is the gap that clients waiting
    // for domcontentloaded depend on.
    EXPECT_TRUE(eventsNamed(*client, "Page.loadEventFired").empty());
    server->event("Page.loadEventFired", {{"timestamp", 1.0}});
    ASSERT_TRUE(heard("Page.loadEventFired", 1));
    // The load normally brings the content event with it. Here it was told already, so the load
    // must not add another.
    EXPECT_EQ(eventsNamed(*client, "Page.domContentEventFired").size(), 1u);
    std::vector<std::string> lifecycle;
    std::string loader = eventsNamed(*client, "Page.frameNavigated")[0]["params"]["frame"]["loaderId"];
    for (const auto& e : eventsNamed(*client, "Page.lifecycleEvent")) {
        EXPECT_EQ(e["params"]["loaderId"], loader);
        lifecycle.push_back(e["params"]["name"]);
    }
    // The list is exact, so a second DOMContentLoaded that came with the load would show up here.
    EXPECT_EQ(lifecycle, (std::vector<std::string>{"init", "DOMContentLoaded", "load"}));
    // A late word of the document already loaded says nothing more.
    web->frameObserver(contentLoaded);
    // This load has no earlier word from the frame model, so its content event comes with the load
    // itself. That makes the second one counted below; the late report just before added none.
    server->event("Page.loadEventFired", {{"timestamp", 2.0}});
    ASSERT_TRUE(heard("Page.loadEventFired", 2));
    EXPECT_EQ(eventsNamed(*client, "Page.domContentEventFired").size(), 2u);
}

// A finished load's bytes are read from the engine when a client asks, by the request id its
// events carried; a user's file offered to the page, a load still on its way, one of a former
// document and an unknown id are answered as a browser words it.
TEST_F(CDPSessionsTest, ResponseBodiesAreTheCurrentDocumentsFinishedLoadsSaveTheUsersFiles) {
    auto client = upgraded();
    std::string session = attach(*client);
    send(*client, 2, "Network.enable", Json::object(), session);
    ASSERT_TRUE(web->schemeObserver);
    // A body held in memory that hands over its text as soon as it is asked, without waiting.
    struct Bytes : ResponseBody {
        std::string text;
        void read(std::function<void(std::optional<std::string>)> done) override { done(text); }
    };
    // Plays one request: first its start, then, if it is to finish, a second event with the same
    // id, now with answer, status, headers and body. With finish false it stays in flight.
    auto load = [&](uint64_t id, const std::string& url, bool finish) {
        SchemeRequestEvent event;
        event.id = id;
        event.url = url;
        web->schemeObserver(event);
        if (!finish) return;
        event.answered = true;
        event.status = 200;
        event.headers = {{"Content-Type", "text/css; charset=utf-8"}};
        auto body = std::make_shared<Bytes>();
        body->text = "p { color: teal }";
        // The body is handed over as an object to read from later, not as bytes, so nothing is
        // read until a client asks for it.
        event.body = body;
        web->schemeObserver(event);
    };
    load(1, "quorvane-app://app/css/page.css", true);
    load(2, "quorvane-app://app/__open/6F0C/plan.quorvane", true);
    load(3, "quorvane-app://app/late.js", false);
    // Waits for two finished loads, the stylesheet and the user's file. So the refusal of the
    // user's file below cannot be explained by a load that was still running.
    ASSERT_TRUE(pump(*client, [&] { return eventsNamed(*client, "Network.loadingFinished").size() == 2; }));
    // Clients know a load by the id in its events, so the ids are collected from there by address.
    std::map<std::string, std::string> ids;
    for (const auto& e : eventsNamed(*client, "Network.requestWillBeSent"))
        ids[e["params"]["request"]["url"]] = e["params"]["requestId"];
    auto body = [&](int id, const Json& params) { return send(*client, id, "Network.getResponseBody", params, session); };
    Json css = body(10, {{"requestId", ids["quorvane-app://app/css/page.css"]}});
    // The content type is text, so the body is given as it is and base64Encoded is false.
    EXPECT_EQ(css["result"], (Json{{"body", "p { color: teal }"}, {"base64Encoded", false}}));
    // This load finished and has a body, but its address lies under __open. It gets the same
    // answer as one without data, and the address under css shows that other files of the app are
    // served.
    EXPECT_EQ(body(11, {{"requestId", ids["quorvane-app://app/__open/6F0C/plan.quorvane"]}})["error"]["message"],
              "No data found for resource with given identifier");
    // The request is known, but its body is not there yet; hence no data found, and not the
    // message for an unknown id.
    EXPECT_EQ(body(12, {{"requestId", ids["quorvane-app://app/late.js"]}})["error"]["message"],
              "No data found for resource with given identifier");
    // An id that no event carried. The wording differs from the two cases above: the resource
    // itself is unknown.
    EXPECT_EQ(body(13, {{"requestId", "app.99"}})["error"]["message"], "No resource with given identifier found");
    // A number where text is expected is refused. The wording is left open.
    EXPECT_TRUE(body(14, {{"requestId", 1}}).contains("error"));
    // A new document: the former one's loads are gone.
    server->event("Page.loadEventFired", {{"timestamp", 1.0}});
    EXPECT_EQ(body(15, {{"requestId", ids["quorvane-app://app/css/page.css"]}})["error"]["message"],
              "No resource with given identifier found");
}

// A child frame's document request is told as that frame's navigation request once the frame
// model names the frame, which it does only after the request went; without that word it is
// told as the page's after a short wait.
TEST_F(CDPSessionsTest, AChildFramesOwnNavigationRequestIsThatFramesWithItsDocumentsLoader) {
    // Set before the client connects, so the server works with a view that reports frames from the
    // beginning.
    web->framesModelled = true;
    auto client = upgraded();
    std::string session = attach(*client);
    send(*client, 2, "Network.enable", Json::object(), session);
    send(*client, 3, "Page.enable", Json::object(), session);
    ASSERT_TRUE(web->frameObserver && web->schemeObserver);
    // Frame 7 already shows a document. Its later navigation is therefore a change within a known
    // frame, unlike the case of frame 8 further down.
    FrameEvent attached;
    attached.frame = 7;
    attached.url = "http://127.0.0.1:9/inner.html";
    attached.loaded = true;
    web->frameObserver(attached);
    ASSERT_TRUE(pump(*client, [&] { return eventsNamed(*client, "Page.frameAttached").size() == 1; }));
    // The two Sec-Fetch headers are what marks a request as the navigation of a child frame. The
    // event itself does not say which frame, and that is the gap the frame model fills. The event
    // is returned so that the test can answer it later.
    auto frameRequest = [&](uint64_t id, const std::string& url) {
        SchemeRequestEvent event;
        event.id = id;
        event.url = url;
        event.requestHeaders = {{"Sec-Fetch-Dest", "iframe"}, {"Sec-Fetch-Mode", "navigate"}};
        web->schemeObserver(event);
        return event;
    };
    SchemeRequestEvent moved = frameRequest(100, "http://127.0.0.1:9/moved.html");
    // settle gives the server time to send whatever it would send, so an empty list afterwards
    // means that the request is being held and not merely late.
    settle(*client);
    EXPECT_TRUE(eventsNamed(*client, "Network.requestWillBeSent").empty()) << "held for its frame";
    // Names the frame for the address just requested. Address and frame together let the server
    // match the held request to frame 7 and tell it.
    FrameEvent navigating;
    navigating.kind = FrameEvent::navigating;
    navigating.frame = 7;
    navigating.url = moved.url;
    web->frameObserver(navigating);
    ASSERT_TRUE(pump(*client, [&] { return eventsNamed(*client, "Network.requestWillBeSent").size() == 1; }));
    Json sent = eventsNamed(*client, "Network.requestWillBeSent")[0]["params"];
    EXPECT_EQ(sent["frameId"], "frame7");
    EXPECT_EQ(sent["type"], "Document");
    // For a document request the request's id and the loader's id are the same. Clients use this
    // to recognise a navigation request.
    EXPECT_EQ(sent["requestId"], sent["loaderId"]);
    // The same frame as before with the new address: the document has now arrived.
    FrameEvent committed = attached;
    committed.url = moved.url;
    web->frameObserver(committed);
    moved.answered = true;
    moved.status = 200;
    web->schemeObserver(moved);
    ASSERT_TRUE(pump(*client, [&] { return eventsNamed(*client, "Network.responseReceived").size() == 1; }));
    auto navigated = eventsNamed(*client, "Page.frameNavigated");
    // The frame's new document must have the loader that its request announced, otherwise a client
    // could not connect the response with the navigation.
    EXPECT_EQ(navigated.back()["params"]["frame"]["loaderId"], sent["loaderId"]);
    Json received = eventsNamed(*client, "Network.responseReceived")[0]["params"];
    EXPECT_EQ(received["frameId"], "frame7");
    EXPECT_EQ(received["loaderId"], sent["loaderId"]);

    // A frame attached with its address: its first document's request is told once it commits.
    frameRequest(102, "http://127.0.0.1:9/new.html");
    // Frame 8 has not been heard of before. There is no navigating event for it; the single event
    // that adds it, with its address, has to release the request.
    FrameEvent added = attached;
    added.frame = 8;
    added.url = "http://127.0.0.1:9/new.html";
    web->frameObserver(added);
    ASSERT_TRUE(pump(*client, [&] { return eventsNamed(*client, "Network.requestWillBeSent").size() == 2; }));
    Json first = eventsNamed(*client, "Network.requestWillBeSent")[1]["params"];
    EXPECT_EQ(first["frameId"], "frame8");
    // Compared with the request's id, which for a document is its loader as well.
    EXPECT_EQ(eventsNamed(*client, "Page.frameNavigated").back()["params"]["frame"]["loaderId"], first["requestId"]);

    // No word of its frame: the page's, once the wait is over.
    frameRequest(101, "http://127.0.0.1:9/unnamed.html");
    settle(*client);
    // Still the two requests told before; the third is being held.
    EXPECT_EQ(eventsNamed(*client, "Network.requestWillBeSent").size(), 2u);
    // The wait runs on the fake clock, so nothing happens until the test moves it. After 0.3
    // seconds it is over and the request is told for the page, so that it is not lost when no
    // frame claims it.
    fake.dispatch.advance(0.3);
    ASSERT_TRUE(pump(*client, [&] { return eventsNamed(*client, "Network.requestWillBeSent").size() == 3; }));
    EXPECT_EQ(eventsNamed(*client, "Network.requestWillBeSent")[2]["params"]["frameId"], "page1");
}

// A reload asked to ignore the cache, or made while a session switched the cache off, comes
// from the network; any other goes through the cache as the engine keeps it.
TEST_F(CDPSessionsTest, ReloadsSkipTheCacheWhenAskedOrWhileItIsOff) {
    auto client = upgraded();
    std::string session = attach(*client);
    send(*client, 2, "Page.reload", Json::object(), session);
    send(*client, 3, "Page.reload", {{"ignoreCache", true}}, session);
    // The fake counts plain reloads and reloads from the network apart. The first command went to
    // the one count and the second to the other.
    EXPECT_EQ(std::make_pair(web->reloads, web->reloadsFromOrigin), std::make_pair(1, 1));
    send(*client, 4, "Network.setCacheDisabled", {{"cacheDisabled", true}}, session);
    // The setting also reaches the view, so ordinary loads are affected and not just reloads.
    EXPECT_FALSE(web->cacheEnabled);
    send(*client, 5, "Page.reload", Json::object(), session);
    // No ignoreCache was given this time; the session's setting alone sends the reload to the
    // network.
    EXPECT_EQ(web->reloadsFromOrigin, 2);
    send(*client, 6, "Network.setCacheDisabled", {{"cacheDisabled", false}}, session);
    send(*client, 7, "Page.reload", Json::object(), session);
    // After the cache is on again a reload is a plain one, so the first count rises to 2 and the
    // second stays.
    EXPECT_EQ(std::make_pair(web->reloads, web->reloadsFromOrigin), std::make_pair(2, 2));
}

// A client reads a failed navigation from Page.navigate's reply: the document's own network
// error, or the app's refusal; a move within the document is said as such and loads nothing.
TEST_F(CDPSessionsTest, NavigationOutcomesAreTheReplyAndMovesWithinTheDocumentAreEvents) {
    auto client = upgraded();
    std::string session = attach(*client);
    send(*client, 2, "Page.enable", Json::object(), session);
    send(*client, 3, "Network.enable", Json::object(), session);
    ASSERT_TRUE(web->schemeObserver && web->urlObserver);
    // Makes an event for the page's own document. The unanswered form starts a request, and the
    // answered one ends the request with the same id.
    auto documentEvent = [](const std::string& url, bool answered) {
        SchemeRequestEvent event;
        event.id = 1ull << 48;
        event.url = url;
        event.mainDocument = true;
        event.answered = answered;
        return event;
    };

    // The server is not there.
    sendLater(*client, 4, "Page.navigate", {{"url", "http://127.0.0.1:9/none.html"}}, session);
    // The view must have been asked to load before its request is reported, so that the request is
    // matched to this navigation.
    ASSERT_TRUE(pump(*client, [&] { return !web->loads.empty(); }));
    web->schemeObserver(documentEvent("http://127.0.0.1:9/none.html", false));
    // The load ends without a status: stopped, with the network's error text. That text has to
    // appear in the reply and in the loadingFailed event.
    SchemeRequestEvent refused = documentEvent("http://127.0.0.1:9/none.html", true);
    refused.stopped = true;
    refused.errorText = "net::ERR_CONNECTION_REFUSED";
    web->schemeObserver(refused);
    Json failed = reply(*client, 4);
    EXPECT_EQ(failed["result"]["errorText"], "net::ERR_CONNECTION_REFUSED");
    // Even a failed navigation has a loader id, and the last check of this part finds the same id
    // on the failed request.
    EXPECT_FALSE(failed["result"]["loaderId"].get<std::string>().empty());
    auto lost = eventsNamed(*client, "Network.loadingFailed");
    ASSERT_EQ(lost.size(), 1u);
    EXPECT_EQ(lost[0]["params"]["errorText"], "net::ERR_CONNECTION_REFUSED");
    // The network failed and nobody called the load off, so canceled must be false, although the
    // event says stopped.
    EXPECT_EQ(lost[0]["params"]["canceled"], false);
    // The failed document's request carried the navigation's loader as its id.
    EXPECT_EQ(lost[0]["params"]["requestId"], failed["result"]["loaderId"]);

    // The app's policy refuses the load.
    sendLater(*client, 5, "Page.navigate", {{"url", "https://example.org/"}}, session);
    // No request is reported this time. The app turns the address down before anything goes out,
    // so the refusal has to be passed to the sessions directly for the waiting command to be
    // answered.
    ASSERT_TRUE(pump(*client, [&] { return web->loads.size() == 2; }));
    server->sessions().navigationRefused("https://example.org/");
    EXPECT_EQ(reply(*client, 5)["result"]["errorText"], "net::ERR_BLOCKED_BY_CLIENT");

    // An answered document answers the navigation, with its status.
    sendLater(*client, 6, "Page.navigate", {{"url", "http://127.0.0.1:8000/a.html"}}, session);
    ASSERT_TRUE(pump(*client, [&] { return web->loads.size() == 3; }));
    SchemeRequestEvent started = documentEvent("http://127.0.0.1:8000/a.html", false);
    // Moves on to a new id, so this is a new request and not another word on the failed one.
    started.id += 1;
    web->schemeObserver(started);
    SchemeRequestEvent answered = started;
    answered.answered = true;
    // An unusual status and text, so that the check below shows they are passed on and not
    // assumed.
    answered.status = 201;
    answered.statusText = "Created";
    web->schemeObserver(answered);
    Json ok = reply(*client, 6);
    // Success is told by the absence of errorText. The reply comes when the document is answered;
    // no load event is posted for it in this test.
    EXPECT_FALSE(ok["result"].contains("errorText"));
    auto responses = eventsNamed(*client, "Network.responseReceived");
    ASSERT_EQ(responses.size(), 1u);
    EXPECT_EQ(responses[0]["params"]["requestId"], ok["result"]["loaderId"]);
    EXPECT_EQ(responses[0]["params"]["response"]["status"], 201);
    EXPECT_EQ(responses[0]["params"]["response"]["statusText"], "Created");
    EXPECT_EQ(responses[0]["params"]["response"]["remoteIPAddress"], "127.0.0.1");
    EXPECT_EQ(responses[0]["params"]["response"]["remotePort"], 8000);

    // History pushes and fragments: events, once each.
    web->urlObserver("http://127.0.0.1:8000/a.html", false);
    // The second argument says whether the change was made within the document. The path differs
    // from a.html, so this is a history move. The next line repeats the same address and must say
    // nothing, and the one after differs by its fragment alone.
    web->urlObserver("http://127.0.0.1:8000/b.html", true);
    web->urlObserver("http://127.0.0.1:8000/b.html", true);
    web->urlObserver("http://127.0.0.1:8000/b.html#x", true);
    ASSERT_TRUE(pump(*client, [&] { return eventsNamed(*client, "Page.navigatedWithinDocument").size() == 2; }));
    // Gives a third event time to arrive before the exact count is taken, since pump stops as soon
    // as there are two.
    settle(*client);
    auto moves = eventsNamed(*client, "Page.navigatedWithinDocument");
    ASSERT_EQ(moves.size(), 2u);
    EXPECT_EQ(moves[0]["params"]["url"], "http://127.0.0.1:8000/b.html");
    EXPECT_EQ(moves[0]["params"]["navigationType"], "historyApi");
    EXPECT_EQ(moves[1]["params"]["navigationType"], "fragment");
    // A load's own address change is no move within the document.
    web->urlObserver("http://127.0.0.1:8000/c.html", false);
    settle(*client);
    EXPECT_EQ(eventsNamed(*client, "Page.navigatedWithinDocument").size(), 2u);
}

// The page's alerts, confirms and prompts wait for a client that follows the Page domain; with
// none (or once it has gone) the app answers them as before.
TEST_F(CDPSessionsTest, AClientFollowingThePageAnswersItsDialogs) {
    // Collects what the server answers for each dialog, as accepted or not and the text. Its size
    // shows whether a dialog is still waiting.
    std::vector<std::pair<bool, std::string>> answers;
    auto answer = [&](bool ok, const std::string& text) { answers.emplace_back(ok, text); };
    // False means that the server does not take the dialog and the caller has to show it itself;
    // the answer function is then not called.
    EXPECT_FALSE(server->sessions().dialogOpening("alert", "nobody listens", "", answer));

    auto client = upgraded();
    std::string session = attach(*client);
    // Without a dialog there is nothing to accept, which is an error and not a silent success.
    EXPECT_EQ(send(*client, 2, "Page.handleJavaScriptDialog", {{"accept", true}}, session)["error"]["message"],
              "No dialog is showing");
    send(*client, 3, "Page.enable", Json::object(), session);
    // True means that the server has taken charge and will call answer later. What makes the
    // difference from the first call is Page.enable just above.
    ASSERT_TRUE(server->sessions().dialogOpening("prompt", "Your name?", "Ann", answer));
    // One at a time.
    EXPECT_FALSE(server->sessions().dialogOpening("alert", "second", "", answer));
    ASSERT_TRUE(pump(*client, [&] { return !eventsNamed(*client, "Page.javascriptDialogOpening").empty(); }));
    Json opening = eventsNamed(*client, "Page.javascriptDialogOpening")[0]["params"];
    EXPECT_EQ(opening["type"], "prompt");
    EXPECT_EQ(opening["message"], "Your name?");
    EXPECT_EQ(opening["defaultPrompt"], "Ann");
    // The dialog has been announced but must not be answered before the client decides.
    EXPECT_TRUE(answers.empty());
    send(*client, 4, "Page.handleJavaScriptDialog", {{"accept", true}, {"promptText", "Bo"}}, session);
    ASSERT_EQ(answers.size(), 1u);
    // The client's text wins over the default of Ann.
    EXPECT_EQ(answers[0], (std::pair<bool, std::string>{true, "Bo"}));
    ASSERT_TRUE(pump(*client, [&] { return !eventsNamed(*client, "Page.javascriptDialogClosed").empty(); }));
    EXPECT_EQ(eventsNamed(*client, "Page.javascriptDialogClosed")[0]["params"]["userInput"], "Bo");

    // The follower leaves while a confirm waits: it is dismissed.
    ASSERT_TRUE(server->sessions().dialogOpening("confirm", "Sure?", "", answer));
    // Nobody is left to answer, and a page waits as long as its dialog is open. So the end of the
    // session has to answer it, with not accepted and an empty text.
    send(*client, 5, "Target.detachFromTarget", {{"sessionId", session}});
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[1], (std::pair<bool, std::string>{false, ""}));
}

// A session's metrics follow Chromium: out-of-range values are refused in its words, 0 keeps a
// side as it is, and clearing gives back the view's size and scale from before the first.
TEST_F(CDPSessionsTest, SessionMetricsFollowChromiumAndClearingGivesTheViewBack) {
    auto client = upgraded();
    std::string session = attach(*client);
    // Lets the view follow the window, as it would in the app. Without this the view's size would
    // stay as it was, and the final check on it could not succeed.
    window->onContentSize = [this](double w, double h) { web->viewSize = {int(w), int(h)}; };
    // The reply to a metrics command can depend on a timer on the fake clock. So the command is
    // sent, given time to be read, and the clock is moved just past kMetricsSettle before the
    // reply is awaited.
    auto metrics = [&](int id, Json params) {
        sendLater(*client, id, "Emulation.setDeviceMetricsOverride", std::move(params), session);
        settle(*client);
        fake.dispatch.advance(CDPServer::kMetricsSettle + 0.01);
        return reply(*client, id);
    };
    // A negative scale, a negative side, a side of 20000000 against a limit of 10000000, and a
    // fractional scale. The last is a valid request in the protocol that this view cannot carry
    // out.
    const std::pair<Json, std::string> refused[] = {
        {{{"width", 100}, {"height", 100}, {"deviceScaleFactor", -1}}, "deviceScaleFactor must be non-negative"},
        {{{"width", -5}, {"height", 10}, {"deviceScaleFactor", 1}},
         "Width and height values must be positive, not greater than 10000000"},
        {{{"width", 100}, {"height", 2e7}, {"deviceScaleFactor", 1}},
         "Width and height values must be positive, not greater than 10000000"},
        {{{"width", 100}, {"height", 100}, {"deviceScaleFactor", 2.5}},
         "deviceScaleFactor 2.5 cannot be emulated: the view renders at whole device scales only"},
    };
    int id = 10;
    for (const auto& [params, message] : refused) EXPECT_EQ(metrics(++id, params)["error"]["message"], message) << params;
    // None of the refused commands may have touched the window, not even with the side that was
    // valid.
    EXPECT_FALSE(window->contentSize.has_value());

    EXPECT_TRUE(metrics(20, {{"width", 100}, {"height", 120}, {"deviceScaleFactor", 2}}).contains("result"));
    EXPECT_EQ(*window->contentSize, (std::pair<double, double>{100, 120}));
    EXPECT_EQ(web->deviceScale, 2);
    // Width 0 keeps the 100 set before while the height changes to 300. A scale of 0 does not keep
    // the 2; it gives the scale back to the display.
    EXPECT_TRUE(metrics(21, {{"width", 0}, {"height", 300}, {"deviceScaleFactor", 0}}).contains("result"));
    EXPECT_EQ(*window->contentSize, (std::pair<double, double>{100, 300}));
    EXPECT_EQ(web->deviceScale, 0) << "the display's own";

    sendLater(*client, 22, "Emulation.clearDeviceMetricsOverride", Json::object(), session);
    settle(*client);
    fake.dispatch.advance(CDPServer::kMetricsSettle + 0.01);
    EXPECT_TRUE(reply(*client, 22).contains("result"));
    // The size from before the first override, not the 100 by 120 of the one before last. The view
    // returns along with the window.
    EXPECT_EQ(*window->contentSize, (std::pair<double, double>{1440, 900}));
    EXPECT_EQ(web->viewSize, (std::pair<int, int>{1440, 900}));
}

// What the engine's page cannot emulate itself (orientation, user-agent data) is a page-world
// script: run in the current document, kept for later ones while the override lasts, taken
// away with it; a refused override changes nothing.
TEST_F(CDPSessionsTest, PageEmulationIsAScriptForThisDocumentAndLaterOnes) {
    auto client = upgraded();
    std::string session = attach(*client);
    window->onContentSize = [this](double w, double h) { web->viewSize = {int(w), int(h)}; };
    // Sends a command and moves the clock past the settling time, for the same reason as with
    // metrics: some of these replies wait for a timer.
    auto command = [&](int id, const std::string& method, Json params) {
        sendLater(*client, id, method, std::move(params), session);
        settle(*client);
        fake.dispatch.advance(CDPServer::kMetricsSettle + 0.01);
        return reply(*client, id);
    };
    // The same size and scale every time, so that from one call to the next the orientation is the
    // thing that changes.
    auto turned = [](const char* type, int angle) {
        return Json{{"width", 300}, {"height", 200}, {"deviceScaleFactor", 1}, {"screenOrientation", {{"type", type}, {"angle", angle}}}};
    };
    auto has = [](const std::string& script, const std::string& part) { return script.find(part) != std::string::npos; };
    // The fake's list of user scripts grows with each script added. Counting from here leaves out
    // those that automation itself put in.
    const size_t before = web->userScripts.size();

    EXPECT_TRUE(command(10, "Emulation.setDeviceMetricsOverride", turned("landscapePrimary", 90)).contains("result"));
    ASSERT_EQ(web->userScripts.size(), before + 1);
    const std::string landscape = web->userScripts.back();
    EXPECT_TRUE(has(landscape, ")({\"angle\":90,\"type\":\"landscape-primary\"}, false);")) << "later documents start turned";
    // The two forms differ in the last argument. For later documents the orientation is simply
    // there from the start; the current document sees it change.
    EXPECT_TRUE(has(web->evaluations.back(), ")({\"angle\":90,\"type\":\"landscape-primary\"}, true);")) << "this one hears it turn";

    // Taken after an override is in force, so the refusals that follow can be shown to leave it
    // alone.
    const size_t evaluations = web->evaluations.size();
    // 400 is past the limit of 360 for an angle.
    EXPECT_EQ(command(11, "Emulation.setDeviceMetricsOverride", turned("portraitPrimary", 400))["error"]["message"],
              "Screen orientation angle must be non-negative, less than 360");
    // The orientation is valid here and the scale is not. So everything has to be checked before
    // the script is exchanged, or the page would turn although the command failed.
    Json badScale = turned("portraitPrimary", 0);
    badScale["deviceScaleFactor"] = 2.5;
    EXPECT_TRUE(command(12, "Emulation.setDeviceMetricsOverride", badScale).contains("error"));
    EXPECT_EQ(web->userScripts.size(), before + 1);
    EXPECT_EQ(web->evaluations.size(), evaluations) << "a refused override leaves the page as it was";

    EXPECT_TRUE(command(13, "Emulation.setDeviceMetricsOverride", turned("portraitPrimary", 0)).contains("result"));
    // Removal names the world and the exact text of the script, so the server has to remember what
    // it added.
    EXPECT_EQ(web->removedScripts.back(), (std::pair<std::string, std::string>{"", landscape}));
    const std::string portrait = web->userScripts.back();
    EXPECT_TRUE(command(14, "Emulation.clearDeviceMetricsOverride", Json::object()).contains("result"));
    EXPECT_EQ(web->removedScripts.back(), (std::pair<std::string, std::string>{"", portrait}));
    // Two added in total, landscape and portrait. Clearing takes the last one away and has no need
    // of a script that says nothing is emulated.
    EXPECT_EQ(web->userScripts.size(), before + 2) << "nothing is added for the screen's own";
    // The current document was told of an orientation, so it has to be told that there is none any
    // more. The argument for that is null.
    EXPECT_TRUE(has(web->evaluations.back(), ")(null, true);"));

    Json metadata = {{"architecture", "Mock1"}, {"mobile", true}, {"model", "Mockbook"}, {"platform", "MockOS"}, {"platformVersion", "3.1"}};
    // Metadata without a user agent is refused as a whole, and the check below shows that the
    // agent was not set to the empty text either.
    EXPECT_EQ(command(20, "Network.setUserAgentOverride", {{"userAgent", ""}, {"userAgentMetadata", metadata}})["error"]["message"],
              "Empty userAgent invalid with userAgentMetadata provided");
    EXPECT_FALSE(web->userAgentSet.has_value());
    EXPECT_TRUE(command(21, "Emulation.setUserAgentOverride", {{"userAgent", "MockBrowser"}, {"userAgentMetadata", metadata}})
                    .contains("result"));
    EXPECT_EQ(web->userAgentSet, "MockBrowser");
    const std::string agent = web->userScripts.back();
    EXPECT_TRUE(has(agent, "\"model\":\"Mockbook\"")) << agent.substr(agent.size() - 300);
    // Nothing has to change while the document runs, so unlike the orientation script this one has
    // the same text for the current document and for later ones.
    EXPECT_EQ(web->evaluations.back(), agent) << "the same for this document";
    // The same agent again but without metadata. An override replaces the previous one completely,
    // so the metadata script must go.
    EXPECT_TRUE(command(22, "Network.setUserAgentOverride", {{"userAgent", "MockBrowser"}}).contains("result"));
    EXPECT_EQ(web->removedScripts.back(), (std::pair<std::string, std::string>{"", agent}));
    EXPECT_TRUE(has(web->evaluations.back(), ")(null, \"\");"));
    // userScripts lists additions and not what is in force, so the old script still being last
    // means that none was added after it.
    EXPECT_EQ(web->userScripts.back(), agent) << "no metadata and no platform: the engine's own";
}

// What the engine can emulate reaches the view; what it cannot is refused, except a request
// for the default that clients send on connect.
TEST_F(CDPSessionsTest, EmulationReachesTheViewOrIsRefused) {
    auto client = upgraded();
    std::string session = attach(*client);
    send(*client, 2, "Network.setUserAgentOverride", {{"userAgent", "Quill/1.0"}}, session);
    EXPECT_EQ(web->userAgentSet, "Quill/1.0");
    send(*client, 3, "Emulation.setScriptExecutionDisabled", {{"value", true}}, session);
    EXPECT_EQ(web->pageScriptsEnabled, false);

    // Params and the expected refusal; an empty text means that the command must succeed. The
    // first row asks for empty values, which amounts to no emulation and is accepted even for
    // reduced motion, a feature that is refused in the fourth row when it is given a value.
    const std::vector<std::pair<Json, std::string>> media = {
        {{{"media", ""}, {"features", {{{"name", "prefers-color-scheme"}, {"value", ""}},
                                       {{"name", "prefers-reduced-motion"}, {"value", ""}}}}}, ""},
        {{{"features", {{{"name", "prefers-color-scheme"}, {"value", "dark"}}}}}, ""},
        {{{"media", "print"}}, "print"},
        {{{"features", {{{"name", "prefers-reduced-motion"}, {"value", "reduce"}}}}}, "prefers-reduced-motion"},
        {{{"features", {{{"name", "prefers-color-scheme"}, {"value", "sepia"}}}}}, "sepia"},
    };
    int id = 10;
    for (const auto& [params, refusal] : media) {
        Json answer = send(*client, ++id, "Emulation.setEmulatedMedia", params, session);
        if (refusal.empty()) {
            EXPECT_TRUE(answer.contains("result")) << params.dump();
        } else {
            // Looks for a part of the message, which has to name the feature or value that was not
            // accepted.
            EXPECT_NE(answer["error"]["message"].get<std::string>().find(refusal), std::string::npos) << params.dump();
        }
    }
    // Dark was set by the second row. The three refusals after it must not have changed it.
    EXPECT_EQ(web->appearance(), std::optional<std::string>("dark"));

    // The identifier in the reply is the client's handle on the script. Removing by it has to
    // reach the view as the world and the source text that were added.
    Json added = send(*client, 20, "Page.addScriptToEvaluateOnNewDocument", {{"source", "window.x = 1"}}, session);
    send(*client, 21, "Page.removeScriptToEvaluateOnNewDocument", {{"identifier", added["result"]["identifier"]}}, session);
    EXPECT_EQ(web->removedScripts, (std::vector<std::pair<std::string, std::string>>{{"", "window.x = 1"}}));
}

// Touch emulation goes into every new document's page world with its handler properties, ahead
// of the client's scripts, and into the documents there are as touch points; a change takes the
// script it replaces away.
TEST_F(CDPSessionsTest, TouchEmulationIsCheckedAndReachesNewAndCurrentDocuments) {
    auto client = upgraded();
    std::string session = attach(*client);
    // A missing or mistyped enabled, a fractional count, and counts on either side of the range
    // from 1 to 16. The last row shows that the count is checked even when emulation is being
    // switched off.
    const std::pair<Json, std::string> refused[] = {
        {Json::object(), "Invalid parameters: enabled: boolean value expected"},
        {{{"enabled", "yes"}}, "Invalid parameters: enabled: boolean value expected"},
        {{{"enabled", true}, {"maxTouchPoints", 2.5}}, "Invalid parameters: maxTouchPoints: integer value expected"},
        {{{"enabled", true}, {"maxTouchPoints", 0}}, "Touch points must be between 1 and 16"},
        {{{"enabled", false}, {"maxTouchPoints", 17}}, "Touch points must be between 1 and 16"},
    };
    int id = 1;
    // A client script that reads the touch points. It is registered before any emulation, so it
    // would run too early unless the server puts it back behind the touch script.
    send(*client, ++id, "Page.addScriptToEvaluateOnNewDocument", {{"source", "window.early = navigator.maxTouchPoints"}}, session);
    size_t scripts = web->userScripts.size(), evaluations = web->evaluations.size();
    for (const auto& [params, error] : refused)
        EXPECT_EQ(send(*client, ++id, "Emulation.setTouchEmulationEnabled", params, session)["error"]["message"], error)
            << params.dump();
    EXPECT_EQ(web->userScripts.size(), scripts);

    // Each step with the touch points it should lead to. Without a count there is one point, so
    // the second step asks for what already holds, and the last step ends the emulation.
    auto steps = {std::pair<Json, std::optional<int>>{{{"enabled", true}}, 1}, {{{"enabled", true}, {"maxTouchPoints", 1}}, 1},
                  {{{"enabled", true}, {"maxTouchPoints", 5}}, 5}, {{{"enabled", false}}, std::nullopt}};
    // The touch points in force before a step; empty while there is no emulation, as at the start.
    std::optional<int> before;
    for (const auto& [params, points] : steps) {
        size_t removed = web->removedScripts.size();
        EXPECT_TRUE(send(*client, ++id, "Emulation.setTouchEmulationEnabled", params, session).contains("result")) << params.dump();
        // The check on new scripts is made before leaving the step, because a repeated command
        // must not add the same script twice.
        if (points == before) {
            EXPECT_EQ(web->userScripts.size(), scripts) << "the same emulation again changes nothing";
            continue;
        }
        // The client's script goes after it again, to see the touch screen.
        EXPECT_EQ(web->userScripts.back(), "window.early = navigator.maxTouchPoints");
        if (points) {
            // Second from the end, since the client's script was added again after it.
            EXPECT_EQ(web->userScripts.end()[-2], touchEmulationScript(points, true));
        }
        scripts = web->userScripts.size();
        if (before) {
            // Also second from the end: the old touch script was removed first and then the
            // client's script, which has to make room to be added again.
            EXPECT_EQ(web->removedScripts.end()[-2], std::make_pair(std::string(), touchEmulationScript(before, true)));
        }
        // On the first step there was no touch script to remove, just the client's, so the list
        // grows by 1. When emulation was in force it grows by 2.
        EXPECT_EQ(web->removedScripts.size(), removed + (before ? 2 : 1));
        // The documents that are already there get the script in its second form, with false as
        // the last argument, and a null count when emulation ends.
        EXPECT_EQ(web->evaluations.back(), touchEmulationScript(points, false));
        before = points;
    }
    // The total is exact: four accepted commands make four, and a refused command that evaluated
    // something would push it past that.
    EXPECT_EQ(web->evaluations.size(), evaluations + 4);
    EXPECT_NE(touchEmulationScript(5, true).find(")(5, true);"), std::string::npos);
    EXPECT_NE(touchEmulationScript(std::nullopt, false).find(")(null, false);"), std::string::npos);
}

// Puppeteer's "networkidle0" and "networkidle2" waits end on these two lifecycle events: said
// once each per document, after half a second with at most 0 (or 2) app requests in flight; a
// request the engine stopped no longer counts.
TEST_F(CDPSessionsTest, NetworkQuietIsReportedOncePerDocumentAfterHalfASecond) {
    auto client = upgraded();
    std::string session = attach(*client);
    send(*client, 2, "Page.enable", Json::object(), session);
    send(*client, 3, "Page.setLifecycleEventsEnabled", {{"enabled", true}}, session);
    send(*client, 4, "Network.enable", Json::object(), session);
    ASSERT_TRUE(web->schemeObserver);
    // The network events among the lifecycle events, in order. The others, such as load, are of no
    // interest here and would blur the comparison.
    auto quiet = [&] {
        std::vector<std::string> names;
        for (const auto& e : eventsNamed(*client, "Page.lifecycleEvent"))
            if (e["params"]["name"].get<std::string>().rfind("network", 0) == 0) names.push_back(e["params"]["name"]);
        return names;
    };
    // The same id gives the same address, so a request and its answer built from it belong
    // together.
    auto asked = [](uint64_t id) {
        SchemeRequestEvent event;
        event.id = id;
        event.url = "quorvane-app://app/r" + std::to_string(id) + ".js";
        return event;
    };
    auto request = [&](uint64_t id) { web->schemeObserver(asked(id)); };
    // With stopped set, the request ends because the engine called it off. It has to leave the
    // count of running requests just like one that was answered.
    auto answered = [&](uint64_t id, bool stopped = false) {
        SchemeRequestEvent event = asked(id);
        event.answered = true;
        event.status = 200;
        event.stopped = stopped;
        web->schemeObserver(event);
    };
    // Three at once is more than either limit, so neither event can be due.
    for (uint64_t id = 1; id <= 3; ++id) request(id);
    server->event("Page.loadEventFired", {{"timestamp", 1.0}});
    // A full second is twice the time of quiet needed. That nothing is said is thus due to the
    // open requests and not to the clock.
    fake.dispatch.advance(1.0);
    settle(*client);
    EXPECT_TRUE(quiet().empty()) << "three requests are in flight";

    // Two are left, so the shorter wait begins. After 0.4 seconds request 4 makes it three again,
    // and the time gathered must be thrown away and not carried over.
    answered(1);
    fake.dispatch.advance(0.4);
    request(4);  // three again before the half second is up
    fake.dispatch.advance(0.4);
    // Two again, numbers 3 and 4. The 0.3 seconds that follow would make 0.7 with the earlier 0.4,
    // so a clock that was not started anew would already have spoken.
    answered(2);
    fake.dispatch.advance(0.3);
    settle(*client);
    EXPECT_TRUE(quiet().empty()) << "two in flight for only 0.3 s";
    // Now 0.6 seconds in a row with two in flight. That is enough for the event that allows two,
    // but not for the one that allows none.
    fake.dispatch.advance(0.3);
    settle(*client);
    EXPECT_EQ(quiet(), (std::vector<std::string>{"networkAlmostIdle"}));

    // Number 3 is stopped and number 4 is answered. If stopped requests were still counted, the
    // second event could not come below.
    answered(3, true);
    answered(4);
    fake.dispatch.advance(0.6);
    ASSERT_TRUE(pump(*client, [&] { return quiet().size() == 2; }));
    EXPECT_EQ(quiet(), (std::vector<std::string>{"networkAlmostIdle", "networkIdle"}));
    auto failed = eventsNamed(*client, "Network.loadingFailed");
    ASSERT_EQ(failed.size(), 1u);
    // The id a client sees is made from the engine's number with app. in front, so request 3 is
    // app.3.
    EXPECT_EQ(failed[0]["params"]["requestId"], "app.3");
    EXPECT_EQ(failed[0]["params"]["canceled"], true);

    // Said once per document: more quiet says nothing; a new document is quiet again.
    request(5);
    answered(5);
    fake.dispatch.advance(1.0);
    settle(*client);
    // Request 5 came and went and a second of quiet followed, but both events have been said for
    // this document.
    EXPECT_EQ(quiet().size(), 2u);
    // A new document starts with nothing said, and no request is open. So one wait brings both
    // events again, four in all.
    server->event("Page.loadEventFired", {{"timestamp", 2.0}});
    fake.dispatch.advance(0.6);
    ASSERT_TRUE(pump(*client, [&] { return quiet().size() == 4; }));
    auto events = eventsNamed(*client, "Page.lifecycleEvent");
    EXPECT_EQ(events.back()["params"]["name"], "networkIdle");
    // The loader proves that the repeated events belong to the new document and are not late ones
    // for the old.
    EXPECT_EQ(events.back()["params"]["loaderId"], eventsNamed(*client, "Page.frameNavigated").back()["params"]["frame"]["loaderId"]);
}

// An error the page did not catch reaches the clients as its exception, with the error itself,
// its stack as call frames and its place that of the first frame; without frames, the place the
// page reported, counted from 0.
TEST_F(CDPSessionsTest, UncaughtPageErrorsAreExceptionsWithTheirError) {
    auto client = upgraded();
    std::string session = attach(*client);
    send(*client, 2, "Runtime.enable", Json::object(), session);
    std::string secret = hookSecret();
    ASSERT_FALSE(secret.empty());
    auto post = [this](const Json& m) { web->messageHandlers["quorvaneAutomation"](Json(m.dump())); };
    Json error = {{"type", "object"}, {"subtype", "error"}, {"className", "Error"},
                  {"description", "Error: Fancy"}, {"objectId", "t.9"}};
    // The wrong secret. If it were accepted there would be three exceptions and the exact count
    // below would fail.
    post({{"secret", "guess"}, {"exception", error}, {"text", "forged"}});
    post({{"secret", secret}, {"exception", error}, {"text", "Uncaught Error: Fancy"}, {"url", "http://127.0.0.1:1/e.html"},
          {"line", 3}, {"column", 1}, {"frames", {{{"functionName", "b"}, {"url", "http://127.0.0.1:1/e.html"},
                                                    {"lineNumber", 13}, {"columnNumber", 4}}}}});
    post({{"secret", secret}, {"exception", error}, {"text", "Uncaught Error: Plain"}, {"line", 3}, {"column", 1}});
    ASSERT_TRUE(pump(*client, [&] { return eventsNamed(*client, "Runtime.exceptionThrown").size() == 2; }));
    // Leaves time for a third event before the exact count.
    settle(*client);
    auto thrown = eventsNamed(*client, "Runtime.exceptionThrown");
    ASSERT_EQ(thrown.size(), 2u);
    int64_t main = eventsNamed(*client, "Runtime.executionContextCreated")[0]["params"]["context"]["id"];
    const Json& details = thrown[0]["params"]["exceptionDetails"];
    EXPECT_EQ(details["text"], "Uncaught Error: Fancy");
    EXPECT_EQ(details["lineNumber"], 13);
    EXPECT_EQ(details["columnNumber"], 4);
    const Json& plain = thrown[1]["params"]["exceptionDetails"];
    EXPECT_EQ(plain["lineNumber"], 2);
    EXPECT_EQ(plain["columnNumber"], 0);
    EXPECT_EQ(plain["stackTrace"]["callFrames"].size(), 0u);
    EXPECT_EQ(details["exception"]["subtype"], "error");
    // Ids in exceptions are qualified like those in replies, so a client can ask for the error's
    // properties with it.
    EXPECT_EQ(details["exception"]["objectId"], std::to_string(main) + ":t.9");
    EXPECT_EQ(details["executionContextId"], main);
    ASSERT_EQ(details["stackTrace"]["callFrames"].size(), 1u);
    EXPECT_EQ(details["stackTrace"]["callFrames"][0]["functionName"], "b");
    EXPECT_EQ(details["stackTrace"]["callFrames"][0]["lineNumber"], 13);
}

// A load the network failed or the server refused is a Log entry, as a browser says it, for a
// session that enabled Log (Network or not); one that succeeded or was called off is not.
TEST_F(CDPSessionsTest, FailedLoadsAreLogEntries) {
    auto client = upgraded();
    std::string session = attach(*client);
    send(*client, 2, "Log.enable", Json::object(), session);
    ASSERT_TRUE(web->schemeObserver);
    // How a load ended and the entry it should lead to. An empty text stands for no entry.
    struct Case {
        int status;
        bool stopped, canceled;
        std::string errorText, text;
    };
    // A failure of the network uses its error text and a refusal by the server its status. The
    // events carry no status text, so Not Found for 404 is supplied by the server under test,
    // while 500 goes without words. The fourth load was called off, so it is no failure to report
    // despite its error text.
    const std::vector<Case> cases = {
        {0, true, false, "net::ERR_NAME_NOT_RESOLVED", "Failed to load resource: net::ERR_NAME_NOT_RESOLVED"},
        {404, false, false, "", "Failed to load resource: the server responded with a status of 404 (Not Found)"},
        {500, false, false, "", "Failed to load resource: the server responded with a status of 500"},
        {0, true, true, "net::ERR_ABORTED", ""},
        {200, false, false, "", ""},
    };
    uint64_t id = 0;
    // Each load is reported by one event that already has its answer. The addresses end in the id,
    // so an entry can be traced back to its row.
    for (const auto& c : cases) {
        SchemeRequestEvent event;
        event.id = ++id;
        event.url = "http://wat/" + std::to_string(id);
        event.answered = true;
        event.status = c.status;
        event.stopped = c.stopped;
        event.canceled = c.canceled;
        event.errorText = c.errorText;
        web->schemeObserver(event);
    }
    settle(*client);
    auto entries = eventsNamed(*client, "Log.entryAdded");
    // Two positions are kept: id follows the rows and at follows the entries. Rows without an
    // entry move only the first, so an entry too many or too few shifts the comparison and is
    // noticed.
    size_t at = 0;
    id = 0;
    for (const auto& c : cases) {
        ++id;
        if (c.text.empty()) continue;
        ASSERT_LT(at, entries.size()) << c.text;
        const Json& entry = entries[at++]["params"]["entry"];
        EXPECT_EQ(entry["text"], c.text);
        EXPECT_EQ(entry["source"], "network");
        EXPECT_EQ(entry["level"], "error");
        EXPECT_EQ(entry["url"], "http://wat/" + std::to_string(id));
    }
    EXPECT_EQ(entries.size(), at) << "no entry for a load that worked or was called off";
}

// Console calls come from the page as messages, which any script of the page could try to send. So
// messages with a wrong secret or none must vanish, and a good one must arrive complete, with its
// objects and frames brought into the protocol's form.
TEST_F(CDPSessionsTest, ConsoleCallsNeedTheHooksSecretAndReachRuntimeSessions) {
    auto client = upgraded();
    std::string session = attach(*client);
    send(*client, 2, "Runtime.enable", Json::object(), session);
    ASSERT_TRUE(web->messageHandlers.count("quorvaneAutomation"));
    std::string secret = hookSecret();
    ASSERT_FALSE(secret.empty());
    auto post = [this](const Json& m) { web->messageHandlers["quorvaneAutomation"](Json(m.dump())); };
    // One message with a wrong secret and one without any. The single call counted below proves
    // that both were dropped.
    post({{"secret", "guess"}, {"type", "log"}, {"args", Json::array()}});
    post({{"type", "log"}, {"args", Json::array()}});
    // The list of frames contains a member that the protocol does not know and an entry that is no
    // object at all. Neither may reach the client or spoil the rest of the message.
    post({{"secret", secret}, {"type", "warning"}, {"timestamp", 5.0},
          {"args", {{{"type", "string"}, {"value", "w"}}, {{"type", "object"}, {"objectId", "t.3"}}}},
          {"callFrames", {{{"functionName", "foo"}, {"url", "http://127.0.0.1:1/c.html"}, {"lineNumber", 8},
                           {"columnNumber", 16}, {"extra", true}}, "junk"}}});
    ASSERT_TRUE(pump(*client, [&] { return !eventsNamed(*client, "Runtime.consoleAPICalled").empty(); }));
    settle(*client);
    auto calls = eventsNamed(*client, "Runtime.consoleAPICalled");
    ASSERT_EQ(calls.size(), 1u);
    int64_t main = eventsNamed(*client, "Runtime.executionContextCreated")[0]["params"]["context"]["id"];
    EXPECT_EQ(calls[0]["params"]["type"], "warning");
    EXPECT_EQ(calls[0]["params"]["executionContextId"], main);
    // The object's id is local in the message and qualified in the event, whereas plain values
    // such as the text w stay as they are.
    EXPECT_EQ(calls[0]["params"]["args"][1]["objectId"], std::to_string(main) + ":t.3");
    // The frame is built anew from the known members: extra is gone, junk is gone, and a scriptId
    // is added because clients expect one.
    EXPECT_EQ(calls[0]["params"]["stackTrace"]["callFrames"],
              Json::parse(R"([{"functionName":"foo","scriptId":"0","url":"http://127.0.0.1:1/c.html",)"
                          R"("lineNumber":8,"columnNumber":16}])"));
    EXPECT_EQ(calls[0]["sessionId"], session);
}

// A named world's console calls are heard as well (a library's utility world logs there, and
// waits for its own lines): the hook is put in the world once, for this document and later ones,
// and each call carries the context of the world it came from.
TEST_F(CDPSessionsTest, ConsoleCallsOfANamedWorldCarryThatWorldsContext) {
    auto client = upgraded();
    std::string session = attach(*client);
    send(*client, 2, "Runtime.enable", Json::object(), session);
    // The context's id is kept; the same world is then named twice more, by another
    // createIsolatedWorld and by a script for new documents.
    Json made = send(*client, 3, "Page.createIsolatedWorld", {{"frameId", "page1"}, {"worldName", "utility"}}, session);
    send(*client, 4, "Page.createIsolatedWorld", {{"frameId", "page1"}, {"worldName", "utility"}}, session);
    send(*client, 5, "Page.addScriptToEvaluateOnNewDocument", {{"source", "//y"}, {"worldName", "utility"}}, session);
    int64_t utility = made["result"]["executionContextId"];
    // A message handler belongs to a world by name, so it is registered once however often the
    // world is mentioned.
    EXPECT_EQ(web->worldHandlers, (std::vector<std::pair<std::string, std::string>>{{"quorvaneAutomation", "utility"}}));
    // Two scripts: the hook and the client's own. A hook added for each mention of the world would
    // make more.
    ASSERT_EQ(web->worldScripts.size(), 2u) << "one hook for the world, however often it is named";
    EXPECT_EQ(std::count(web->evaluationWorlds.begin(), web->evaluationWorlds.end(), "utility"), 1)
        << "and once in the current document";

    std::string secret = hookSecret();
    ASSERT_FALSE(secret.empty());
    auto post = [this](const Json& m) { web->messageHandlers["quorvaneAutomation"](Json(m.dump())); };
    // The world's name comes with the message and decides which context the call is reported for.
    post({{"secret", secret}, {"world", "utility"}, {"type", "debug"},
          {"args", {{{"type", "string"}, {"value", "--tag--"}}, {{"type", "object"}, {"objectId", "u.1"}}}}});
    // The secret is right but no context has this name. Falling back to the page's context would
    // be wrong, so the call is dropped.
    post({{"secret", secret}, {"world", "nowhere"}, {"type", "log"}, {"args", Json::array()}});
    ASSERT_TRUE(pump(*client, [&] { return !eventsNamed(*client, "Runtime.consoleAPICalled").empty(); }));
    settle(*client);
    auto calls = eventsNamed(*client, "Runtime.consoleAPICalled");
    ASSERT_EQ(calls.size(), 1u) << "a world with no context is nobody's";
    EXPECT_EQ(calls[0]["params"]["type"], "debug");
    EXPECT_EQ(calls[0]["params"]["executionContextId"], utility);
    EXPECT_EQ(calls[0]["params"]["args"][0]["value"], "--tag--");
    EXPECT_EQ(calls[0]["params"]["args"][1]["objectId"], std::to_string(utility) + ":u.1");
}

// The runtimes say console calls only while a session listens for Runtime events: told when
// that changes and when a runtime says hello; what one said in a task comes as one batch.
TEST_F(CDPSessionsTest, RuntimesAreToldWhetherAnyoneListensAndTheirBatchesAreReadInOrder) {
    auto client = upgraded();
    std::string session = attach(*client);
    // Reads back, in order, what the runtimes were told. The value is on when some session wants
    // Runtime events.
    auto listens = [&] {
        std::vector<bool> out;
        for (const auto& c : runtimeCalls)
            if (c["op"] == "listen") out.push_back(c["p"].value("on", false));
        return out;
    };
    std::string secret = hookSecret();
    ASSERT_FALSE(secret.empty());
    auto post = [this](const Json& m) { web->messageHandlers["quorvaneAutomation"](Json(m.dump())); };
    // A runtime greets when it starts, for example in a new document, and has to be told the
    // present state because it cannot know what was said before.
    post({{"secret", secret}, {"world", ""}, {"hello", true}});
    EXPECT_EQ(listens(), std::vector<bool>{false}) << "a runtime that starts with nobody listening";
    send(*client, 2, "Runtime.enable", Json::object(), session);
    send(*client, 3, "Runtime.enable", Json::object(), session);
    // The second enable changes nothing, so nothing is said. The list stays at two entries.
    EXPECT_EQ(listens(), (std::vector<bool>{false, true})) << "told once, when it changes";
    Json line = {{"secret", secret}, {"world", ""}, {"type", "log"}, {"args", Json::array({{{"type", "number"}, {"value", 1}}})}};
    Json other = line;
    other["args"][0]["value"] = 2;
    // The items of a batch carry secrets of their own and are judged one by one. The middle one is
    // dropped while its neighbours are kept, in their order.
    post({{"secret", secret}, {"world", ""}, {"batch", {line, {{"secret", "guess"}, {"world", ""}, {"type", "log"}}, other}}});
    // Accepts two or more and leaves the exact number to the check after settle, so a third call
    // would be reported as such and not as a timeout.
    ASSERT_TRUE(pump(*client, [&] { return eventsNamed(*client, "Runtime.consoleAPICalled").size() >= 2; }));
    settle(*client);
    auto calls = eventsNamed(*client, "Runtime.consoleAPICalled");
    ASSERT_EQ(calls.size(), 2u) << "an item without the secret is nobody's";
    EXPECT_EQ(calls[0]["params"]["args"][0]["value"], 1);
    EXPECT_EQ(calls[1]["params"]["args"][0]["value"], 2);
    send(*client, 4, "Target.detachFromTarget", {{"sessionId", session}});
    // The session ended without a Runtime.disable. Leaving has to count as no longer listening, or
    // the page would go on sending calls that nobody reads.
    EXPECT_EQ(listens(), (std::vector<bool>{false, true, false})) << "the last listener left";
}

// Writing a document anew in place (open, write, close) is a load without a navigation: the
// lifecycle says DOMContentLoaded and load again, same loader, and nothing else changes.
TEST_F(CDPSessionsTest, ADocumentWrittenAnewLoadsAgainInTheLifecycle) {
    auto client = upgraded();
    std::string session = attach(*client);
    send(*client, 2, "Runtime.enable", Json::object(), session);
    send(*client, 3, "Page.setLifecycleEventsEnabled", {{"enabled", true}}, session);
    // Lets everything from the setup arrive before the counts are taken, as all the checks below
    // are made relative to them.
    settle(*client);
    size_t contextsBefore = eventsNamed(*client, "Runtime.executionContextCreated").size();
    size_t before = eventsNamed(*client, "Page.lifecycleEvent").size();
    std::string secret = hookSecret();
    ASSERT_FALSE(secret.empty());
    auto post = [this](const Json& m) { web->messageHandlers["quorvaneAutomation"](Json(m.dump())); };
    // The forged word comes first. If it counted, there would be four new events and not two.
    post({{"secret", "guess"}, {"reopened", true}});
    post({{"secret", secret}, {"reopened", true}});
    ASSERT_TRUE(pump(*client, [&] { return eventsNamed(*client, "Page.lifecycleEvent").size() >= before + 2; }));
    settle(*client);
    auto lifecycle = eventsNamed(*client, "Page.lifecycleEvent");
    ASSERT_EQ(lifecycle.size(), before + 2) << "the forged post says nothing";
    // Exactly two events, in this order. There is no init, because the document was not replaced
    // by a navigation.
    EXPECT_EQ(lifecycle[before]["params"]["name"], "DOMContentLoaded");
    EXPECT_EQ(lifecycle[before + 1]["params"]["name"], "load");
    EXPECT_EQ(lifecycle[before + 1]["params"]["frameId"], "page1");
    // Contexts are untouched: none is made and none is cleared, so object ids that clients hold
    // stay usable.
    EXPECT_EQ(eventsNamed(*client, "Runtime.executionContextCreated").size(), contextsBefore);
    EXPECT_TRUE(eventsNamed(*client, "Runtime.executionContextsCleared").empty());
}

// A binding is put in the page once, for this document (before the reply) and later ones; its
// calls reach only the sessions that asked for it, carry the page world's context, and need the
// hook's secret like console calls.
TEST_F(CDPSessionsTest, BindingCallsReachTheSessionsThatAddedThem) {
    // Two connections with a session each on the same page. One will ask for the binding and the
    // other will not, though both listen to Runtime events.
    auto first = upgraded();
    std::string one = attach(*first);
    auto second = upgraded();
    std::string two = attach(*second);
    send(*first, 2, "Runtime.enable", Json::object(), one);
    send(*second, 2, "Runtime.enable", Json::object(), two);

    Json added = send(*first, 3, "Runtime.addBinding", {{"name", "hello"}}, one);
    EXPECT_EQ(added["result"], Json::object());
    // After the automation's console hook and evaluator.
    ASSERT_EQ(web->userScripts.size(), 3u);
    // The third script is the binding's own and names it.
    EXPECT_NE(web->userScripts[2].find(R"("hello")"), std::string::npos);
    // Evaluated once in the document that is already there. Since the reply to addBinding has come
    // by now, the client can rely on the binding being present.
    EXPECT_EQ(std::count_if(web->evaluations.begin(), web->evaluations.end(),
                            [](const std::string& e) { return e.find(R"(, "hello");)") != std::string::npos; }),
              1) << "put in the current document too";
    send(*first, 4, "Runtime.addBinding", {{"name", "hello"}}, one);
    // A repeated request by the same session must not define the function a second time.
    EXPECT_EQ(web->userScripts.size(), 3u) << "once for the page";

    struct Refused {
        Json params;
        std::string message;
    };
    int nextId = 10;
    // A missing name and a context that does not exist. They are sent by the second session, which
    // therefore still has no binding when the calls are posted.
    for (const Refused& c : std::vector<Refused>{
             {Json::object(), "Invalid parameters: name: string value expected"},
             {{{"name", "x"}, {"executionContextId", 999}}, "Cannot find context with specified id"}}) {
        Json got = send(*second, nextId++, "Runtime.addBinding", c.params, two);
        EXPECT_EQ(got["error"]["message"], c.message) << c.params.dump();
    }

    std::string secret = hookSecret();
    ASSERT_FALSE(secret.empty());
    auto post = [this](const Json& m) { web->messageHandlers["quorvaneAutomation"](Json(m.dump())); };
    // The wrong secret again; its payload would show up in the single call that is checked below.
    post({{"secret", "guess"}, {"binding", "hello"}, {"payload", "forged"}});
    // The payload is a text that happens to be JSON. It has to be passed on as text and not be
    // parsed.
    post({{"secret", secret}, {"binding", "hello"}, {"payload", "{\"n\":1}"}});
    ASSERT_TRUE(pump(*first, [&] { return !eventsNamed(*first, "Runtime.bindingCalled").empty(); }));
    settle(*first);
    // Both clients are given time, since the check on the second one is that nothing came.
    settle(*second);
    auto calls = eventsNamed(*first, "Runtime.bindingCalled");
    ASSERT_EQ(calls.size(), 1u);
    int64_t main = eventsNamed(*first, "Runtime.executionContextCreated")[0]["params"]["context"]["id"];
    EXPECT_EQ(calls[0]["params"], (Json{{"name", "hello"}, {"payload", "{\"n\":1}"}, {"executionContextId", main}}));
    EXPECT_EQ(calls[0]["sessionId"], one);
    EXPECT_TRUE(eventsNamed(*second, "Runtime.bindingCalled").empty()) << "the other session did not ask";

    send(*first, 6, "Runtime.removeBinding", {{"name", "hello"}}, one);
    // The function may still be in the page after the removal, so calls can still arrive. The
    // session has withdrawn, and the count has to stay at 1.
    post({{"secret", secret}, {"binding", "hello"}, {"payload", "again"}});
    settle(*first);
    EXPECT_EQ(eventsNamed(*first, "Runtime.bindingCalled").size(), 1u);
}

// A binding named for a world (by a context's name) is made in that world, after its runtime,
// for this document and later ones, never in the page's; one for a context (by its id) in that
// context's document only. Their calls carry the context of the world they came from.
TEST_F(CDPSessionsTest, BindingsOfANamedWorldAreMadeThereAndCallsCarryItsContext) {
    auto client = upgraded();
    std::string session = attach(*client);
    send(*client, 2, "Runtime.enable", Json::object(), session);
    // Makes the world first, so that its context exists and can be named both by its name and by
    // its id.
    int64_t utility =
        send(*client, 3, "Page.createIsolatedWorld", {{"frameId", "page1"}, {"worldName", "utility"}}, session)["result"]["executionContextId"];
    size_t pageScripts = web->userScripts.size();
    // Named by the world, so the binding is wanted in this document and in later ones.
    EXPECT_EQ(send(*client, 4, "Runtime.addBinding", {{"name", "q"}, {"executionContextName", "utility"}}, session)["result"],
              Json::object());
    // Named by a context's id. A context ends with its document, so this binding has nothing to be
    // kept for.
    EXPECT_EQ(send(*client, 5, "Runtime.addBinding", {{"name", "p"}, {"executionContextId", utility}}, session)["result"],
              Json::object());
    EXPECT_EQ(web->userScripts.size(), pageScripts) << "nothing in the page's own world";
    // Two scripts for later documents: the world's runtime and the binding q. The order matters,
    // as the binding needs the runtime to be there before it.
    ASSERT_EQ(web->worldScripts.size(), 2u) << "the context's binding is not made for later documents";
    EXPECT_NE(web->worldScripts[0].second.find("const __quorvane"), std::string::npos) << "the world's runtime first";
    EXPECT_EQ(web->worldScripts[1].first, "utility");
    EXPECT_NE(web->worldScripts[1].second.find(R"(, "q");)"), std::string::npos);
    EXPECT_EQ(std::count_if(web->evaluations.begin(), web->evaluations.end(),
                            [](const std::string& e) { return e.find(R"(, "p");)") != std::string::npos; }),
              1) << "but it is in the context's document";
    // A lower bound, because the test does not fix how many other scripts the world is given.
    EXPECT_GE(std::count(web->evaluationWorlds.begin(), web->evaluationWorlds.end(), "utility"), 3)
        << "the runtime and both bindings in the current document";

    std::string secret = hookSecret();
    auto post = [this](const Json& m) { web->messageHandlers["quorvaneAutomation"](Json(m.dump())); };
    post({{"secret", secret}, {"world", "utility"}, {"binding", "q"}, {"payload", "[1]"}});
    // The same binding from a world that does not exist. It must not be credited to the page or to
    // utility.
    post({{"secret", secret}, {"world", "nowhere"}, {"binding", "q"}, {"payload", "[2]"}});
    ASSERT_TRUE(pump(*client, [&] { return !eventsNamed(*client, "Runtime.bindingCalled").empty(); }));
    settle(*client);
    auto calls = eventsNamed(*client, "Runtime.bindingCalled");
    ASSERT_EQ(calls.size(), 1u) << "a world with no context is nobody's";
    EXPECT_EQ(calls[0]["params"], (Json{{"name", "q"}, {"payload", "[1]"}, {"executionContextId", utility}}));
}

// Accessibility queries and trees come from the app's own computation in a world of its own, at
// the node's place (a remote object's is asked of its world first); the nodes are named by backend
// node ids, the same as the DOM domain gives for those places.
TEST_F(CDPSessionsTest, AccessibilityQueriesRunInTheAppsOwnWorldAndNameNodesLikeTheDOM) {
    auto client = upgraded();
    std::string session = attach(*client);
    send(*client, 2, "Runtime.enable", Json::object(), session);
    int64_t main = eventsNamed(*client, "Runtime.executionContextCreated")[0]["params"]["context"]["id"];
    // Nodes come back as paths from the document's root. The second one differs from the first
    // from its second step on, so it must be given another id.
    Json found = {{"nodes", {{{"path", {1, 0}}, {"role", "button"}, {"name", "Go"}}, {{"path", {1, 3, "s", 0}}, {"role", "button"}, {"name", "Go"}}}}};
    // Captures by reference, so assigning to found further down changes what the next query is
    // answered. It records its calls itself, because it replaces the fixture's runtime.
    runtime = [&](const Json& args) -> ScriptResult {
        runtimeCalls.push_back(args);
        if (args["op"] == "describe") return {Json{{"node", {{"nodeType", 1}, {"localName", "div"}}}, {"path", {1}}}, std::nullopt};
        if (args["op"] == "accessible") return {found, std::nullopt};
        return {Json::object(), std::nullopt};
    };
    // The start is given as an object of the page's world. The app's own world cannot use that
    // object, so its place has to be found out first.
    Json got = send(*client, 3, "Accessibility.queryAXTree",
                    {{"objectId", std::to_string(main) + ":t.4"}, {"accessibleName", "Go"}, {"role", "button"}}, session)["result"];
    ASSERT_EQ(got["nodes"].size(), 2u);
    Json first = got["nodes"][0];
    EXPECT_EQ(first["role"], (Json{{"type", "role"}, {"value", "button"}}));
    EXPECT_EQ(first["name"], (Json{{"type", "computedString"}, {"value", "Go"}}));
    EXPECT_EQ(first["ignored"], false);
    EXPECT_EQ(first["frameId"], "page1");
    // In this domain the id of a node is a text. For nodes of the document it is the backend id
    // written out.
    EXPECT_EQ(first["nodeId"], std::to_string(first["backendDOMNodeId"].get<int64_t>()));
    EXPECT_NE(first["backendDOMNodeId"], got["nodes"][1]["backendDOMNodeId"]);
    ASSERT_GE(runtimeCalls.size(), 2u);
    // First describe, which gave the path with the single step 1, and then accessible, whose
    // params below contain exactly that path.
    EXPECT_EQ(runtimeCalls[runtimeCalls.size() - 2]["op"], "describe");
    Json asked = runtimeCalls.back();
    EXPECT_EQ(asked["op"], "accessible");
    EXPECT_EQ(asked["p"], (Json{{"path", {1}}, {"name", "Go"}, {"role", "button"}}));
    EXPECT_NE(asked["code"].get<std::string>().find("RootWebArea"), std::string::npos) << "the app's own query goes with it";
    // The query runs apart from the page's world, so scripts of the page cannot change the
    // functions it uses.
    EXPECT_EQ(web->evaluationWorlds.back(), "quorvane-accessibility");

    // A found node is the DOM's node at that place: it resolves there, and querying from it asks no world first.
    runtimeCalls.clear();
    int64_t button = first["backendDOMNodeId"];
    send(*client, 4, "DOM.resolveNode", {{"backendNodeId", button}}, session);
    ASSERT_FALSE(runtimeCalls.empty());
    // The backend id leads back to the path 1, 0 from which it was made, which shows that both
    // domains share one numbering.
    EXPECT_EQ(runtimeCalls.back()["p"]["path"], Json({1, 0}));
    runtimeCalls.clear();
    send(*client, 5, "Accessibility.queryAXTree", {{"backendNodeId", button}}, session);
    // One call and not two: the place of a backend id is already known, so describe is not needed.
    ASSERT_EQ(runtimeCalls.size(), 1u);
    EXPECT_EQ(runtimeCalls[0]["p"], (Json{{"path", {1, 0}}}));

    struct Refused {
        std::string method;
        Json params;
        std::string message;
    };
    int nextId = 10;
    // A mistyped filter, no starting node at all, an unknown node and an unknown frame. All are
    // checked against the full message.
    for (const Refused& c : std::vector<Refused>{
             {"Accessibility.queryAXTree", {{"backendNodeId", button}, {"role", 3}}, "Invalid parameters: role: string value expected"},
             {"Accessibility.queryAXTree", Json::object(), "Either nodeId, backendNodeId or objectId must be specified"},
             {"Accessibility.queryAXTree", {{"backendNodeId", 999}}, "No node with given id found"},
             {"Accessibility.getFullAXTree", {{"frameId", "frame404"}}, "Frame with the given frameId is not found."}}) {
        Json refused = send(*client, nextId++, c.method, c.params, session);
        EXPECT_EQ(refused["error"]["message"], c.message) << c.params.dump();
    }
    // From here the accessible operation reports a failure of its own, for instance because the
    // node has gone since its id was given out.
    found = {{"error", "No node with given id found"}};
    EXPECT_EQ(send(*client, 20, "Accessibility.queryAXTree", {{"backendNodeId", button}}, session)["error"]["message"],
              "No node with given id found") << "the world's failure is the answer";

    // The whole tree: the document's nodes by backend id, the tree's own by their place in the
    // answer, each with its parent and children, its states as properties.
    found = Json::parse(R"({"nodes": [
        {"path": [], "role": "RootWebArea", "name": "T", "children": [1]},
        {"path": [1, 0], "role": "textbox", "name": "Mail", "value": "a@b", "description": "D",
         "states": [["focused", "booleanOrUndefined", true], ["checked", "tristate", "mixed"]], "children": [2]},
        {"role": "StaticText", "name": "a@b", "ignored": true, "children": [7]}]})");
    Json tree = send(*client, 21, "Accessibility.getFullAXTree", Json::object(), session)["result"]["nodes"];
    // The whole tree begins at the empty path, and tree tells the script to return everything
    // below it instead of matches.
    EXPECT_EQ(runtimeCalls.back()["p"], (Json{{"path", Json::array()}, {"tree", true}}));
    ASSERT_EQ(tree.size(), 3u);
    // The path 1, 0 appears again in this answer and must get the id it had before, though it was
    // found by another command.
    EXPECT_EQ(tree[1]["backendDOMNodeId"], button) << "the same node as the query found";
    // The script names children by their position in its list, and the reply by node id. The 1 in
    // the first node's children thus becomes the id of the second node.
    EXPECT_EQ(tree[0]["childIds"], Json::array({tree[1]["nodeId"]}));
    EXPECT_EQ(tree[1]["parentId"], tree[0]["nodeId"]);
    // The third node has no path, so it is no node of the DOM and has no backend id. Its id is
    // made from its position: t2 for index 2.
    EXPECT_EQ(tree[1]["childIds"], Json::array({"t2"}));
    EXPECT_EQ(tree[2]["parentId"], tree[1]["nodeId"]);
    // The script named position 7 in a list of three. It is dropped, so a client does not look for
    // a node it was never given.
    EXPECT_EQ(tree[2]["childIds"], Json::array()) << "a child that is not in the answer is left out";
    EXPECT_FALSE(tree[2].contains("backendDOMNodeId"));
    EXPECT_EQ(tree[2]["ignored"], true);
    EXPECT_EQ(tree[1]["value"], (Json{{"type", "string"}, {"value", "a@b"}}));
    EXPECT_EQ(tree[1]["description"], (Json{{"type", "computedString"}, {"value", "D"}}));
    // Each state arrives as name, type and value, and becomes a property with the type kept beside
    // the value.
    EXPECT_EQ(tree[1]["properties"],
              Json::parse(R"([{"name": "focused", "value": {"type": "booleanOrUndefined", "value": true}},
                              {"name": "checked", "value": {"type": "tristate", "value": "mixed"}}])"));
}

// Back and forward: the history is the view's, an entry is gone to by its id, and the load that
// follows is the navigation's, with a loader id of its own.
TEST_F(CDPSessionsTest, HistoryEntriesAreListedAndGoneToById) {
    auto client = upgraded();
    std::string session = attach(*client);
    send(*client, 2, "Page.enable", Json::object(), session);
    send(*client, 3, "Page.setLifecycleEventsEnabled", {{"enabled", true}}, session);
    // The ids are 7 and 9 and the positions 0 and 1, so a mix-up of id and position cannot pass
    // unnoticed.
    web->historyEntries = {{7, "quorvane-app://app/a.html", "A"}, {9, "quorvane-app://app/b.html", "B"}};
    web->historyIndex = 1;
    web->currentURL = "quorvane-app://app/b.html";

    Json listed = send(*client, 4, "Page.getNavigationHistory", Json::object(), session)["result"];
    EXPECT_EQ(listed["currentIndex"], 1);
    ASSERT_EQ(listed["entries"].size(), 2u);
    EXPECT_EQ(listed["entries"][0]["id"], 7);
    EXPECT_EQ(listed["entries"][0]["url"], "quorvane-app://app/a.html");
    EXPECT_EQ(listed["entries"][1]["title"], "B");

    // No id, an id that lies between the two real ones, and the right number as text. None may be
    // rounded, converted or taken as a position.
    for (const Json& bad : {Json::object(), Json{{"entryId", 8}}, Json{{"entryId", "7"}}})
        EXPECT_EQ(send(*client, 5, "Page.navigateToHistoryEntry", bad, session)["error"]["message"], "No entry with passed id")
            << bad.dump();
    EXPECT_TRUE(web->historyVisits.empty());
    Json went = send(*client, 6, "Page.navigateToHistoryEntry", {{"entryId", 7}}, session);
    EXPECT_EQ(went["result"], Json::object());
    // The view is asked by id, exactly once. The refused requests before left no visit behind.
    EXPECT_EQ(web->historyVisits, (std::vector<int64_t>{7}));
    // Read after the command but before the load. The document shown is still the old one, so this
    // is the old loader.
    std::string before = send(*client, 7, "Page.getFrameTree", Json::object(), session)["result"]["frameTree"]["frame"]["loaderId"];
    server->event("Page.loadEventFired", {{"timestamp", 1.0}});
    ASSERT_TRUE(pump(*client, [&] { return eventsNamed(*client, "Page.frameNavigated").size() == 1; }));
    Json frame = eventsNamed(*client, "Page.frameNavigated")[0]["params"]["frame"];
    EXPECT_EQ(frame["url"], "quorvane-app://app/a.html");
    // Going back loads a document anew, so it gets a new loader although the entry is an old one.
    EXPECT_NE(frame["loaderId"], before);
    EXPECT_EQ(eventsNamed(*client, "Page.lifecycleEvent").back()["params"]["loaderId"], frame["loaderId"]);
}

// The first part checks how the view's measures become the protocol's metrics, the second how
// screenshot parameters are refused before any picture is taken.
TEST_F(CDPSessionsTest, LayoutMetricsAndScreenshotRequestsAreChecked) {
    auto client = upgraded();
    std::string session = attach(*client);
    Json metrics = send(*client, 2, "Page.getLayoutMetrics", Json::object(), session)["result"];
    EXPECT_EQ(metrics["cssLayoutViewport"], Json({{"pageX", 0}, {"pageY", 10}, {"clientWidth", 800}, {"clientHeight", 600}}));
    // The members whose names begin with css are in CSS pixels and this one is in device pixels:
    // 800 at a ratio of 2 makes 1600.
    EXPECT_EQ(metrics["layoutViewport"]["clientWidth"], 1600);
    EXPECT_EQ(metrics["cssContentSize"]["height"], 2000);
    // Params and the exact message. A height of 0.4 is refused as 0, since no whole pixel is left
    // of it. The clip without y shows that a missing member is not taken for zero.
    struct Case {
        Json params;
        const char* says;
    } cases[] = {
        {{{"format", "gif"}}, "Unsupported image format: gif (png, jpeg and webp are)"},
        {{{"format", "jpeg"}, {"quality", 101}}, "quality must be between 0 and 100"},
        {{{"clip", {{"x", 0}, {"y", 0}, {"width", 0}, {"height", 5}}}}, "Cannot take screenshot with 0 width."},
        {{{"clip", {{"x", 0}, {"y", 0}, {"width", 5}, {"height", 0.4}}}}, "Cannot take screenshot with 0 height."},
        {{{"clip", {{"x", 0}, {"width", 5}, {"height", 5}}}}, "clip needs x, y, width and height"},
        {{{"clip", {{"x", 0}, {"y", 0}, {"width", 5}, {"height", 5}, {"scale", -1}}}}, "clip scale must be positive"},
    };
    int id = 10;
    for (const auto& c : cases) EXPECT_EQ(send(*client, id++, "Page.captureScreenshot", c.params, session)["error"]["message"], c.says);
    // Now the request itself is fine but the view gives no picture, which has to end in an error
    // reply as well.
    web->snapshot = std::nullopt;
    EXPECT_EQ(send(*client, id++, "Page.captureScreenshot", Json::object(), session)["error"]["message"], "snapshot failed");
}

// Keeps the published description in step with the code: a method added to a table, or removed
// from one, must change the descriptor too.
TEST(ProtocolDescriptor, ListsExactlyTheTablesMethods) {
    Json descriptor = protocolDescriptor();
    // Flattens the domains to full names such as Page.navigate, the form used by the tables.
    std::map<std::string, Json> commands;
    for (const auto& domain : descriptor["domains"])
        for (const auto& command : domain["commands"])
            commands[domain["domain"].get<std::string>() + "." + command["name"].get<std::string>()] = command;
    const auto socket = CDPServer::socketMethods();
    // A set, because a method may be offered both on the connection and in a session, and it
    // should be listed once.
    std::set<std::string> expected(socket.begin(), socket.end());
    for (const auto& method : CDPSessions::targetDomain()) expected.insert(method.name);
    for (const auto& [name, handler] : CDPSessions::sessionTable()) expected.insert(name);
    std::set<std::string> listed;
    for (const auto& [name, command] : commands) listed.insert(name);
    // Equality in both directions: nothing handled goes unlisted and nothing is listed without a
    // handler.
    EXPECT_EQ(listed, expected);
    EXPECT_FALSE(commands.count("Runtime.disable"));
    // Commands that are accepted without doing anything have to say so in their description, so a
    // client's author is not misled.
    for (const char* name : {"Performance.enable", "Emulation.setFocusEmulationEnabled"})
        EXPECT_NE(commands[name].value("description", "").find("no effect"), std::string::npos) << name;
    // Accepted with no effect on the page socket, but switching the cache in a session.
    for (const char* name : {"Target.setAutoAttach", "Runtime.evaluate", "Page.captureScreenshot", "Network.setCacheDisabled"})
        EXPECT_EQ(commands[name].value("description", "").find("no effect"), std::string::npos) << name;
    EXPECT_EQ(descriptor["version"], Json({{"major", "1"}, {"minor", "3"}}));
}

// Tests the functions that put a context in front of object ids and split them again, without a
// server.
TEST(RemoteObjectIds, QualifyAndSplit) {
    // Ids at different depths: directly in a result, and inside a list within a value. The number
    // 5 is an objectId only by its name, so it must be left alone.
    Json answer = {{"result", {{"objectId", "a.1"}, {"value", 1}}},
                   {"list", {{{"value", {{"objectId", "a.2"}}}}, {{"objectId", 5}}}}};
    remote::qualify(answer, 12);
    EXPECT_EQ(answer["result"]["objectId"], "12:a.1");
    EXPECT_EQ(answer["list"][0]["value"]["objectId"], "12:a.2");
    EXPECT_EQ(answer["list"][1]["objectId"], 5);
    struct Case {
        const char* id;
        int64_t context;
        const char* local;
    } cases[] = {{"12:a.1", 12, "a.1"}, {"3:x", 3, "x"}, {"obj", 0, ""}, {":a", 0, ""}, {"1x:a", 0, ""}, {"", 0, ""}};
    for (const auto& c : cases) {
        EXPECT_EQ(remote::contextOf(c.id), c.context) << c.id;
        // Without a context there is no local part to ask for, so the second check is left out for
        // those rows.
        if (c.context) {
            EXPECT_EQ(remote::localId(c.id, c.context), c.local) << c.id;
        }
    }
    // The id is well formed but belongs to context 12. Asked for context 1 it gives nothing, and
    // the shared first digit must not be enough for a match.
    EXPECT_EQ(remote::localId("12:a.1", 1), "");
}

// A session that intercepts file choosers is told of the page's request with the input a click
// activated; files set on that input answer the engine's request, files set on another input go
// through the page. Without interception the request is the caller's.
TEST_F(CDPSessionsTest, AnInterceptedFileChooserIsReportedAndAnsweredThroughItsInput) {
    // What the engine's requests were answered: a list of files, or no value for a cancelled
    // chooser. The size tells whether a request is still open.
    std::vector<std::optional<std::vector<std::string>>> answers;
    auto answer = [&](std::optional<std::vector<std::string>> files) { answers.push_back(std::move(files)); };
    // False leaves the chooser to the caller, who shows the usual dialog; answer is not called.
    EXPECT_FALSE(server->sessions().fileChooserOpened(false, answer));

    auto client = upgraded();
    std::string session = attach(*client);
    EXPECT_EQ(send(*client, 2, "Page.setInterceptFileChooserDialog", {{"enabled", "yes"}}, session)["error"]["message"],
              "Invalid parameters: enabled: boolean value expected");
    // The mistyped command must not have switched interception on.
    EXPECT_FALSE(server->sessions().fileChooserOpened(false, answer));
    EXPECT_EQ(send(*client, 3, "Page.setInterceptFileChooserDialog", {{"enabled", true}}, session)["result"], Json::object());
    // The hook that notes the clicked input lives in a world of its own and comes with its own
    // message handler.
    ASSERT_EQ(web->worldScripts.size(), 1u);
    EXPECT_EQ(web->worldScripts[0].first, "quorvane-file-chooser");
    EXPECT_EQ(web->worldHandlers.back(), (std::pair<std::string, std::string>{"quorvaneFileChooser", "quorvane-file-chooser"}));

    // The input the hook noted: a directory picker, so the client may give many.
    web->answerValue("__fileChooserHook", Json({{"path", {1, 0}}, {"multiple", false}, {"directory", true}}));
    // The engine says that one file is wanted, but the noted input picks directories, so the
    // client is told selectMultiple below.
    ASSERT_TRUE(server->sessions().fileChooserOpened(false, answer));
    ASSERT_TRUE(pump(*client, [&] { return !eventsNamed(*client, "Page.fileChooserOpened").empty(); }));
    Json opened = eventsNamed(*client, "Page.fileChooserOpened")[0]["params"];
    EXPECT_EQ(opened["frameId"], "page1");
    EXPECT_EQ(opened["mode"], "selectMultiple");
    EXPECT_TRUE(answers.empty()) << "the request waits for the client";

    // Three inputs that differ in place and type. Attributes are a flat list of names and values,
    // and FILE in capitals must be recognised like file.
    Json input = {{"node", {{"localName", "input"}, {"attributes", {"id", "f", "type", "FILE"}}}}, {"path", {1, 0}}};
    Json other = {{"node", {{"localName", "input"}, {"attributes", {"type", "file"}}}}, {"path", {1, 1}}};
    Json notFile = {{"node", {{"localName", "input"}, {"attributes", {"type", "text"}}}}, {"path", {1, 2}}};
    // Held by reference in the runtime below, so assigning another input changes what describe
    // finds next.
    Json described = input;
    runtime = [&](const Json& args) -> ScriptResult {
        if (args["op"] == "describe") return {described, std::nullopt};
        return {Json::object(), std::nullopt};
    };
    Json files = {"/tmp/a.txt", "/tmp/b.txt"};
    // The node from the event is the input at 1, 0, the one the chooser was opened for. The files
    // therefore go to the waiting request and not through the page.
    Json ok = send(*client, 4, "DOM.setFileInputFiles", {{"backendNodeId", opened["backendNodeId"]}, {"files", files}}, session);
    EXPECT_EQ(ok["result"], Json::object());
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0], (std::vector<std::string>{"/tmp/a.txt", "/tmp/b.txt"}));

    // No chooser is held now: another input is filled through the page, with each file's type.
    described = other;
    web->answerValue("new DataTransfer()", true);
    size_t before = web->calls.size();
    // The input at 1, 1 has no chooser waiting, so the page's script has to set the files.
    EXPECT_EQ(send(*client, 5, "DOM.setFileInputFiles", {{"objectId", "1:t.1"}, {"files", {"/nowhere/x.txt"}}}, session)["result"],
              Json::object());
    ASSERT_EQ(web->calls.size(), before + 1);
    EXPECT_EQ(web->calls.back().world, "quorvane-file-chooser");
    // The page gets the input's path and, for each file, its name without the directory and a type
    // that follows from the ending txt.
    EXPECT_EQ(web->calls.back().args, Json({{"where", {1, 1}}, {"list", {{"", "x.txt", "text/plain"}}}}));

    described = notFile;
    // Checked even though the list is empty: the node must be a file input in any case.
    EXPECT_EQ(send(*client, 6, "DOM.setFileInputFiles", {{"objectId", "1:t.1"}, {"files", Json::array()}}, session)["error"]["message"],
              "Node is not a file input element");
    // One entry is good and one is a number. The whole command is refused, and the mistyped params
    // are reported ahead of the unsuitable node.
    EXPECT_EQ(send(*client, 7, "DOM.setFileInputFiles", {{"objectId", "1:t.1"}, {"files", {"/a", 3}}}, session)["error"]["message"],
              "Invalid parameters: files: string value expected");

    // A newer request replaces one still held; a chooser the client cancels is cancelled.
    ASSERT_TRUE(server->sessions().fileChooserOpened(true, answer));
    ASSERT_TRUE(server->sessions().fileChooserOpened(true, answer));
    // The first of the two new requests was answered at the moment the second came, with no value.
    // Otherwise the engine would wait for it forever.
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[1], std::nullopt);
    // Three in total, one from the beginning of the test and two from here, so the replaced
    // request was announced too.
    ASSERT_TRUE(pump(*client, [&] { return eventsNamed(*client, "Page.fileChooserOpened").size() == 3; }));
    auto& post = web->messageHandlers["quorvaneFileChooser"];
    // Cancelling needs the right secret and the path of the input whose chooser is held. The first
    // message fails on the one and the second on the other.
    post({{"secret", "guess"}, {"cancelled", {1, 0}}});
    post({{"secret", hookSecret()}, {"cancelled", {1, 1}}});
    EXPECT_EQ(answers.size(), 2u) << "neither the wrong secret nor another input cancels it";
    post({{"secret", hookSecret()}, {"cancelled", {1, 0}}});
    ASSERT_EQ(answers.size(), 3u);
    EXPECT_EQ(answers[2], std::nullopt);

    // Switched off, the next request is the caller's again.
    send(*client, 8, "Page.setInterceptFileChooserDialog", {{"enabled", false}}, session);
    // Back to the behaviour without interception: the caller keeps the request.
    EXPECT_FALSE(server->sessions().fileChooserOpened(false, answer));

    // The one intercepting session leaves while a chooser is held: it is cancelled.
    send(*client, 9, "Page.setInterceptFileChooserDialog", {{"enabled", true}}, session);
    ASSERT_TRUE(server->sessions().fileChooserOpened(false, answer));
    ASSERT_EQ(answers.size(), 3u);
    // As with dialogs, an open request must not outlive the one session that could answer it.
    send(*client, 10, "Target.detachFromTarget", {{"sessionId", session}});
    ASSERT_EQ(answers.size(), 4u);
    EXPECT_EQ(answers[3], std::nullopt);
}

// A frame's owner in a closed shadow root has no path: the frame model hands the element to the
// world's runtime, which makes the handle; a named world of the main frame, which the frame
// model cannot reach, says so.
TEST_F(CDPSessionsTest, AFrameOwnerThatNoPathReachesIsHandedToTheRuntime) {
    // The frame model has to be on before the client connects, since it is what finds the owner of
    // the frame here.
    web->framesModelled = true;
    auto client = upgraded();
    std::string session = attach(*client);
    send(*client, 2, "Runtime.enable", Json::object(), session);
    web->frameObserver({FrameEvent::navigated, 5, 0, "inner", "about:srcdoc", true, ""});
    // Waits for two contexts, the page's and that of the new frame, so the frame is known before
    // its owner is asked for.
    ASSERT_TRUE(pump(*client, [&] { return eventsNamed(*client, "Runtime.executionContextCreated").size() == 2; }));
    int64_t main = eventsNamed(*client, "Runtime.executionContextCreated")[0]["params"]["context"]["id"];

    // The frame model answers with a frame and the frame it owns where a path would be expected:
    // the element holding frame 5 lies in frame 0.
    web->frameOwnerAnswer = {Json{{"frame", 0}, {"owner", 5}}, std::nullopt};
    Json owner = send(*client, 3, "DOM.getFrameOwner", {{"frameId", "frame5"}}, session)["result"];
    // The owner gets an ordinary backend id all the same, so a client does not notice that there
    // is no path behind it.
    ASSERT_TRUE(owner["backendNodeId"].is_number_integer()) << owner;
    EXPECT_EQ(owner["nodeId"], owner["backendNodeId"]);
    // Asked twice, the owner must be recognised as the same node. A new id each time would make
    // clients think there are two.
    EXPECT_EQ(send(*client, 4, "DOM.getFrameOwner", {{"frameId", "frame5"}}, session)["result"], owner)
        << "the same owner keeps its id";

    // Plays the frame model's way of calling a function with the element. The answer has the
    // runtime's form and a local id, which the server still has to qualify.
    web->ownerCallAnswer = [](const FakeWebView::OwnerCall&) {
        return asText({Json{{"object", {{"type", "object"}, {"subtype", "node"}, {"objectId", "t.4"}}}}, std::nullopt});
    };
    Json resolved = send(*client, 5, "DOM.resolveNode", {{"backendNodeId", owner["backendNodeId"]}, {"executionContextId", main}}, session);
    EXPECT_EQ(resolved["result"]["object"]["objectId"], std::to_string(main) + ":t.4");
    ASSERT_EQ(web->ownerCalls.size(), 1u);
    const auto& call = web->ownerCalls[0];
    // The call goes to the main frame, in the page's world, for the element that owns frame 5.
    EXPECT_EQ(std::make_tuple(call.frame, call.world, call.owned), std::make_tuple(uint64_t(0), std::string(), uint64_t(5)));
    // What is handed over is a function that takes the element and passes it to the runtime as a
    // third argument, next to the operation and its params. The runtime can then make a handle for
    // it without a path.
    EXPECT_EQ(call.function.rfind("(element) => ", 0), 0u);
    EXPECT_NE(call.function.find(".now(\"resolve\", \"{\\\"group\\\":\\\"\\\"}\", element)"), std::string::npos) << call.function;

    Json world = send(*client, 6, "Page.createIsolatedWorld", {{"frameId", "page1"}, {"worldName", "utility"}}, session);
    Json refused = send(*client, 7, "DOM.resolveNode",
                        {{"backendNodeId", owner["backendNodeId"]}, {"executionContextId", world["result"]["executionContextId"]}}, session);
    // The refusal says why, and the count below it shows that the frame model was not asked in
    // vain.
    EXPECT_EQ(refused["error"]["message"], "The frame's owner is in a closed shadow root, which this world cannot reach");
    EXPECT_EQ(web->ownerCalls.size(), 1u);

    // The frame model's failure is the client's error.
    web->ownerCallAnswer = [](const FakeWebView::OwnerCall&) { return ScriptResult{std::nullopt, std::string("No node with given id found")}; };
    EXPECT_EQ(send(*client, 8, "DOM.resolveNode", {{"backendNodeId", owner["backendNodeId"]}}, session)["error"]["message"],
              "No node with given id found");
}

// A chooser that no click in the document explains is reported with the input the page's
// script activated outside the document, as the page world noted it; that input's files answer
// the engine's own request, and it can be handed to another world. Anything else the page world
// names (nothing, or a node in the document) reports no chooser.
TEST_F(CDPSessionsTest, AChooserOfAnInputOutsideTheDocumentIsReportedByItsObject) {
    std::vector<std::optional<std::vector<std::string>>> answers;
    auto answer = [&](std::optional<std::vector<std::string>> files) { answers.push_back(std::move(files)); };
    auto client = upgraded();
    std::string session = attach(*client);
    send(*client, 2, "Page.setInterceptFileChooserDialog", {{"enabled", true}}, session);
    // In addition to the hook for clicks, a script in the page's world notes inputs that a script
    // activates. Only that world can hold on to an element outside the document.
    EXPECT_NE(web->userScripts.back().find("quorvane.fileActivation"), std::string::npos) << "the page world notes activations";
    web->answerValue("__fileChooserHook", nullptr);

    // What the page world says it noted, and below it what describe says of that object. Both are
    // captured by reference and set anew for each case.
    Json taken = nullptr;
    Json described = {{"node", {{"localName", "input"}, {"attributes", {"type", "file", "multiple", ""}}}}, {"path", nullptr}};
    // The question for the noted input is recognised by its text. Other calls fall through to the
    // empty answer.
    runtime = [&](const Json& args) -> ScriptResult {
        if (args["op"] == "describe") return {described, std::nullopt};
        if (args["op"] == "call" && args["code"].get<std::string>().find("quorvane.fileActivation") != std::string::npos)
            return {Json{{"result", taken}}, std::nullopt};
        return {Json::object(), std::nullopt};
    };
    const Json input = {{"type", "object"}, {"subtype", "node"}, {"className", "HTMLInputElement"}, {"objectId", "t.5"}};
    // Nothing noted at all, a noted null, an input that does have a path and so is in the
    // document, and an element outside it that is no input. None of them explains the chooser.
    const std::pair<Json, Json> unexplained[] = {
        {nullptr, described},
        {{{"type", "object"}, {"subtype", "null"}, {"value", nullptr}}, described},
        {input, {{"node", {{"localName", "input"}}}, {"path", {1, 0}}}},
        {input, {{"node", {{"localName", "div"}}}, {"path", nullptr}}},
    };
    for (const auto& [page, node] : unexplained) {
        taken = page;
        described = node;
        // The request is taken at first, because the page has to be asked before it is clear that
        // there is nothing to report.
        ASSERT_TRUE(server->sessions().fileChooserOpened(false, answer));
        // The answer comes later, when the page's worlds have been asked. Cancelling is the right
        // end, since no client was told of the chooser.
        ASSERT_TRUE(pump(*client, [&] { return !answers.empty(); })) << page << node;
        EXPECT_EQ(answers.back(), std::nullopt);
        // Emptied so that the wait in the next round is for its own answer and not satisfied by
        // this one.
        answers.clear();
    }
    // Not one of the four cases may have announced a chooser.
    EXPECT_TRUE(eventsNamed(*client, "Page.fileChooserOpened").empty());

    taken = input;
    described = {{"node", {{"localName", "input"}, {"attributes", {"type", "file", "multiple", ""}}}}, {"path", nullptr}};
    ASSERT_TRUE(server->sessions().fileChooserOpened(false, answer));
    ASSERT_TRUE(pump(*client, [&] { return !eventsNamed(*client, "Page.fileChooserOpened").empty(); }));
    Json opened = eventsNamed(*client, "Page.fileChooserOpened")[0]["params"];
    // The engine's request said a single file and the hook noted nothing, so the mode comes from
    // the element's multiple attribute.
    EXPECT_EQ(opened["mode"], "selectMultiple") << "its own attribute says so";
    Json resolved = send(*client, 3, "DOM.resolveNode", {{"backendNodeId", opened["backendNodeId"]}}, session);
    // There is no path to look up, so the node leads to the very object that the page world noted,
    // under that world's context.
    EXPECT_EQ(resolved["result"]["object"]["objectId"], "1:t.5");
    EXPECT_EQ(resolved["result"]["object"]["subtype"], "node");

    // Files set on another input outside the document are refused; on this one they answer the engine.
    EXPECT_EQ(send(*client, 4, "DOM.setFileInputFiles", {{"objectId", "1:t.6"}, {"files", {"/tmp/a.txt"}}}, session)["error"]["message"],
              "Cannot set files of an input outside the document");
    EXPECT_TRUE(answers.empty());
    // This is the noted object, so its files go to the waiting request. The refusal before had
    // left that request open.
    EXPECT_EQ(send(*client, 5, "DOM.setFileInputFiles", {{"objectId", "1:t.5"}, {"files", {"/tmp/a.txt"}}}, session)["result"],
              Json::object());
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0], (std::vector<std::string>{"/tmp/a.txt"}));

    // Handed to another world: the page world sends it through an event that world listens for.
    Json world = send(*client, 6, "Page.createIsolatedWorld", {{"frameId", "page1"}, {"worldName", "utility"}}, session);
    int64_t utility = world["result"]["executionContextId"];
    std::vector<Json> handing;
    // Three scripts are expected. The one that adds a listener returns a function, u.1; the one
    // that calls that function returns the node, u.2; and the one between them, which sends the
    // event, returns undefined. All are kept in handing, so their order can be checked.
    runtime = [&](const Json& args) -> ScriptResult {
        if (args["op"] != "call") return {Json::object(), std::nullopt};
        handing.push_back(args);
        std::string code = args["code"];
        if (code.find("addEventListener") != std::string::npos)
            return {Json{{"result", {{"type", "function"}, {"objectId", "u.1"}}}}, std::nullopt};
        if (code.find("return this()") != std::string::npos)
            return {Json{{"result", {{"type", "object"}, {"subtype", "node"}, {"objectId", "u.2"}}}}, std::nullopt};
        return {Json{{"result", {{"type", "undefined"}}}}, std::nullopt};
    };
    Json handed = send(*client, 7, "DOM.resolveNode", {{"backendNodeId", opened["backendNodeId"]}, {"executionContextId", utility}}, session);
    // The result is a handle of the utility world, made there, and not the page's t.5 under
    // another context.
    EXPECT_EQ(handed["result"]["object"]["objectId"], std::to_string(utility) + ":u.2");
    ASSERT_EQ(handing.size(), 3u);
    EXPECT_EQ(handing[1]["p"]["thisId"], "t.5") << "the page world's node is the event's";
    EXPECT_EQ(handing[2]["p"]["thisId"], "u.1") << "the listener's answer is taken in the other world";
}

// A session that intercepts drags is given the page's drag as data when it starts, and the
// desktop's drag is cancelled; the page socket and other sessions are not told. A client's drag
// events go to the page with their data; malformed ones are refused.
TEST_F(CDPSessionsTest, InterceptedDragsBringTheirDataAndClientDragEventsReachThePage) {
    // One session on one connection. The drag is played by calling the observer the server has
    // set, and cancelling is counted by the fake view.
    auto client = upgraded();
    std::string session = attach(*client);
    EXPECT_EQ(send(*client, 2, "Input.setInterceptDrags", Json::object(), session)["error"]["message"],
              "Invalid parameters: enabled: boolean value expected");
    EXPECT_EQ(send(*client, 3, "Input.setInterceptDrags", {{"enabled", true}}, session)["result"], Json::object());
    ASSERT_EQ(web->worldScripts.size(), 1u);
    // The script that reads the drag's data is put in a world of the app's own, and it stays
    // registered for later documents.
    EXPECT_EQ(web->worldScripts[0].first, "quorvane-input");
    EXPECT_NE(web->worldScripts[0].second.find("__dragData"), std::string::npos);
    ASSERT_TRUE(web->dragObserver);

    Json data = {{"items", {{{"mimeType", "id"}, {"data", "drag"}}}}, {"dragOperationsMask", 1}};
    // What the hook in that world returns when asked for the drag in progress.
    web->answerValue("__dragData", data);
    // True stands for a drag that begins and false, further down, for its end.
    web->dragObserver(true);
    ASSERT_TRUE(pump(*client, [&] { return !eventsNamed(*client, "Input.dragIntercepted").empty(); }));
    Json told = eventsNamed(*client, "Input.dragIntercepted")[0];
    EXPECT_EQ(told["sessionId"], session);
    EXPECT_EQ(told["params"]["data"], data);
    // The client now has the data and will send the drag's events itself, so the desktop's own
    // drag must not run beside it.
    EXPECT_EQ(web->dragsCancelled, 1);
    web->dragObserver(false);

    // Switched off, a drag stays the desktop's.
    send(*client, 4, "Input.setInterceptDrags", {{"enabled", false}}, session);
    web->dragObserver(true);
    // Nothing is expected, so there is no event to wait for. settle gives a wrong one the chance
    // to arrive.
    settle(*client);
    EXPECT_EQ(web->dragsCancelled, 1);
    EXPECT_EQ(eventsNamed(*client, "Input.dragIntercepted").size(), 1u);

    // An unknown type, a missing y, missing data, and an item that has a type but no data. Just
    // the telling part of each message is compared.
    const std::pair<Json, const char*> refused[] = {
        {{{"type", "fling"}, {"x", 1}, {"y", 2}, {"data", {{"items", Json::array()}}}}, "type: dragEnter, dragOver, drop or dragCancel expected"},
        {{{"type", "drop"}, {"x", 1}, {"data", {{"items", Json::array()}}}}, "x and y: numbers expected"},
        {{{"type", "drop"}, {"x", 1}, {"y", 2}}, "data: object expected"},
        {{{"type", "drop"}, {"x", 1}, {"y", 2}, {"data", {{"items", {{{"mimeType", "id"}}}}}}}, "data.items: objects with"},
    };
    int id = 10;
    for (const auto& [params, error] : refused) {
        std::string message = send(*client, ++id, "Input.dispatchDragEvent", params, session)["error"]["message"];
        EXPECT_NE(message.find(error), std::string::npos) << message;
    }
    // Taken after the refusals, so the count below shows what the one good command did.
    size_t before = web->calls.size();
    Json drop = {{"type", "drop"}, {"x", 40}, {"y", 60}, {"modifiers", 10}, {"data", data}};
    EXPECT_EQ(send(*client, 20, "Input.dispatchDragEvent", drop, session)["result"], Json::object());
    ASSERT_EQ(web->calls.size(), before + 1);
    EXPECT_EQ(web->calls.back().world, "quorvane-input");
    // The data goes through unchanged. The modifiers travel as a bit mask under the name m, and 10
    // arrives as the number it was sent as.
    EXPECT_EQ(web->calls.back().args, Json({{"type", "drop"}, {"x", 40.0}, {"y", 60.0}, {"data", data}, {"m", 10}}));
}

}  // namespace

}  // namespace quorvane::testing
