/*
 * Sends protocol commands to a server as a client would, then checks two things: the JSON answer
 * the client reads, and what the commands left behind in the fake web view and window. Script
 * calls to the page can be held back and released by a test, which shows whether a command is
 * answered before or after the page has finished. Waits that depend on time are driven by
 * advancing a fake clock, never by sleeping. Much of the checked state is counted from the start
 * of a test, so the order of commands within one matters.
 */
#include <gtest/gtest.h>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <fstream>

#include <glib.h>

#include "Base64.h"
#include "CDPFixture.h"
#include "TestImages.h"
#include "automation/CDPInput.h"

using namespace quorvane;
using namespace quorvane::fakes;
using quorvane::testing::decodeBase64;

namespace {

// Input's scale, pressed buttons and held state are static and outlive a test, so the fixture puts
// them back. Several tests expect a scale of 1 without setting it.
class PageMethodsTest : public quorvane::testing::CDPServerTest {
protected:
    PageMethodsTest() { Input::emulatedScale = 1; }
    // Runs after a failed ASSERT as well, so a test that stops with a button down does not hand
    // that button to the next one.
    ~PageMethodsTest() override {
        Input::emulatedScale = 1;
        Input::pressed = 0;
        Input::held.reset();
    }
    // Compared as a whole with the reply, so an extra field in the answer fails the test just as a
    // missing one does.
    Json ok(int id, Json result = Json::object()) { return {{"id", id}, {"result", std::move(result)}}; }
    // The code is the same for each refusal compared through this helper; only the id and the
    // message vary.
    Json error(int id, const std::string& message) {
        return {{"id", id}, {"error", {{"code", -32601}, {"message", message}}}};
    }
    // Settles before looking, so false means the server has held the answer back, not that it is
    // still on its way. The id is tested for presence first because messages without one may be in
    // the list, and a const lookup needs the key to exist.
    bool answered(quorvane::testing::Client& client, int id) {
        settle(client);
        for (const auto& m : client.messages())
            if (m.contains("id") && m["id"] == id) return true;
        return false;
    }
    // The desktop gives the web view the size the window was asked for.
    void resizeFollows() {
        // Fractions are cut off by the conversion to int. A test that leaves this out has a view
        // that keeps its old size whatever the window is asked for.
        window->onContentSize = [this](double w, double h) { web->viewSize = {int(w), int(h)}; };
    }
};

// The lengths are spelled out because the second literal begins with NUL bytes, where a plain C
// string would end.
const std::string kPNG = std::string("\x89PNG\r\n\x1a\n", 8) + std::string("\0\0\0\rIHDR\xff\x00\x01", 12);

}  // namespace

TEST_F(PageMethodsTest, KeyCommandsAreAnsweredAfterThePageAcknowledgesThem) {
    auto client = upgraded();
    web->deferAnswers = true;
    client->command(2, "Input.dispatchKeyEvent", {{"type", "keyDown"}, {"key", "q"}});
    client->command(3, "Input.dispatchKeyEvent", {{"type", "char"}, {"text", "q"}});
    // Also lets both commands reach the server, which the counts below rely on.
    EXPECT_FALSE(answered(*client, 2));
    EXPECT_EQ(web->keys.size(), 1u);
    // Both calls are out while neither has been answered: key commands do not queue behind each
    // other as mouse presses do. The two commands together make just one native key event.
    ASSERT_EQ(web->calls.size(), 2u);
    for (const auto& call : web->calls) {
        // The script computes nothing; that the page got round to running it is the
        // acknowledgement.
        EXPECT_EQ(call.body, "return 0");
        EXPECT_EQ(call.args, Json::object());
    }
    web->flushDeferred();
    EXPECT_EQ(reply(*client, 2), ok(2));
    EXPECT_EQ(reply(*client, 3), ok(3));
    // Counts everything received, so a second answer to either command would show up here.
    EXPECT_EQ(client->messages().size(), 2u);
}

// A mouse command arms a watch for its DOM event, hands the event over, and is answered once the
// watch ends; the next command waits its turn, so a later watch cannot hear an earlier event.
TEST_F(PageMethodsTest, MouseCommandsRunInTurnEachAnsweredOnceThePageSawIt) {
    auto client = upgraded();
    web->deferAnswers = true;
    client->command(1, "Input.dispatchMouseEvent", {{"type", "mousePressed"}, {"x", 3}, {"y", 4}});
    client->command(2, "Input.dispatchMouseEvent", {{"type", "mouseReleased"}, {"x", 3}, {"y", 4}});
    settle(*client);
    ASSERT_EQ(web->calls.size(), 1u) << "the second command waits for the first";
    EXPECT_EQ(web->calls[0].world, "quorvane-input");
    // The watch listens under the DOM's name for the event, so mousePressed becomes mousedown and,
    // further down, mouseReleased becomes mouseup.
    EXPECT_EQ(web->calls[0].args["type"], "mousedown");
    EXPECT_TRUE(web->mice.empty()) << "nothing is handed over before the watch is armed";
    auto step = [&] {
        // Taken off the queue before it runs, since running it can make the server place its next
        // call, which is queued behind it.
        auto answer = std::move(web->deferred.front());
        web->deferred.pop_front();
        answer();
    };
    // Answers the arming call. That releases the native event and places a second call, which
    // waits for the watch to hear it.
    step();
    settle(*client);
    ASSERT_EQ(web->mice.size(), 1u);
    EXPECT_EQ(web->mice[0].type, NativeMouseEvent::down);
    ASSERT_EQ(web->calls.size(), 2u);
    // The wait carries nothing but the number its watch was armed with, which ties the two calls
    // together.
    EXPECT_EQ(web->calls[1].args, Json({{"n", web->calls[0].args["n"]}}));
    EXPECT_FALSE(answered(*client, 1));
    // Ends the wait, which both answers command 1 and lets command 2 arm its own watch as the
    // third call.
    step();
    EXPECT_EQ(reply(*client, 1), ok(1));
    ASSERT_EQ(web->calls.size(), 3u);
    EXPECT_EQ(web->calls[2].args["type"], "mouseup");
    // A fresh number for each watch keeps the second wait from being satisfied by the first one's
    // event.
    EXPECT_NE(web->calls[2].args["n"], web->calls[0].args["n"]);
    // Has to carry command 2 through both of its calls, the arming and the wait that is placed
    // only afterwards.
    web->flushDeferred();
    EXPECT_EQ(reply(*client, 2), ok(2));
    ASSERT_EQ(web->mice.size(), 2u);
    EXPECT_EQ(web->mice[1].type, NativeMouseEvent::up);
}

// A client that has the mouse emit touches gets its left button as one finger; the rest of what
// the mouse does is dropped but answered, and stopping lifts a finger still down.
TEST_F(PageMethodsTest, TheMouseEmitsTouchesWhileAClientAsks) {
    auto client = upgraded();
    // Each message names the parameter at fault and what it accepts: first a missing flag, then a
    // configuration outside the two known words.
    const std::pair<Json, std::string> refused[] = {
        {Json::object(), "Invalid parameters: enabled: boolean value expected"},
        {{{"enabled", true}, {"configuration", "tablet"}}, "Invalid parameters: configuration: \"mobile\" or \"desktop\" expected"},
    };
    int id = 0;
    for (const auto& [params, error] : refused) {
        client->command(++id, "Emulation.setEmitTouchEventsForMouse", params);
        EXPECT_EQ(reply(*client, id)["error"]["message"], error) << params.dump();
    }
    client->command(++id, "Emulation.setEmitTouchEventsForMouse", {{"enabled", true}, {"configuration", "mobile"}});
    EXPECT_EQ(reply(*client, id), ok(id));

    using T = NativeTouchEvent;
    // One continuous sequence, not independent cases. The first move gives no touch because no
    // finger is down, and the right button never puts one down. The last press is left without a
    // release, so that turning the emulation off has a finger to lift.
    const std::pair<Json, std::optional<T::Type>> mouse[] = {
        {{{"type", "mouseMoved"}, {"x", 1}, {"y", 1}}, std::nullopt},
        {{{"type", "mousePressed"}, {"button", "right"}, {"x", 2}, {"y", 2}}, std::nullopt},
        {{{"type", "mousePressed"}, {"button", "left"}, {"x", 3}, {"y", 4}}, T::begin},
        {{{"type", "mouseMoved"}, {"x", 5}, {"y", 6}}, T::move},
        {{{"type", "mouseReleased"}, {"button", "left"}, {"x", 5}, {"y", 6}}, T::end},
        {{{"type", "mousePressed"}, {"button", "left"}, {"x", 7}, {"y", 8}}, T::begin},
    };
    for (const auto& [params, touch] : mouse) {
        size_t before = web->touches.size();
        client->command(++id, "Input.dispatchMouseEvent", params);
        EXPECT_EQ(reply(*client, id), ok(id)) << params.dump();
        // Must stop the test on a mismatch, because the checks below read the last touch. Dropped
        // input is expected to leave the count as it was, yet the command was still answered
        // above.
        ASSERT_EQ(web->touches.size(), before + (touch ? 1 : 0)) << params.dump();
        if (!touch) continue;
        EXPECT_EQ(web->touches.back().type, *touch) << params.dump();
        EXPECT_EQ(web->touches.back().x, params["x"].get<double>());
    }
    EXPECT_TRUE(web->mice.empty()) << "no mouse event reaches the view";
    client->command(++id, "Emulation.setEmitTouchEventsForMouse", {{"enabled", false}});
    EXPECT_EQ(reply(*client, id), ok(id));
    // Four touches came from the table (begin, move, end, begin) and the fifth is the lift, placed
    // at x = 7, where the finger was last put.
    ASSERT_EQ(web->touches.size(), 5u);
    EXPECT_EQ(web->touches.back().type, T::end);
    EXPECT_EQ(web->touches.back().x, 7);
    // With the emulation off, the same command adds no touch, so the count stays at five.
    client->command(++id, "Input.dispatchMouseEvent", {{"type", "mouseMoved"}, {"x", 1}, {"y", 1}});
    settle(*client);
    EXPECT_EQ(web->touches.size(), 5u);
}

// The next client starts on a screen nobody touches: one that goes lifts its mouse's finger and
// its mouse is a mouse again; the last one cancels every finger left down.
TEST_F(PageMethodsTest, AClientThatGoesTakesItsTouchesWithIt) {
    auto client = upgraded();
    auto other = upgraded();
    // A finger put down by a direct touch command, with an id of its own. It belongs to no
    // emulated mouse and has to outlast the first client's departure.
    other->command(1, "Input.dispatchTouchEvent", {{"type", "touchStart"}, {"touchPoints", {{{"x", 9}, {"y", 9}, {"id", 4}}}}});
    EXPECT_EQ(reply(*other, 1), ok(1));
    client->command(1, "Emulation.setEmitTouchEventsForMouse", {{"enabled", true}});
    client->command(2, "Input.dispatchMouseEvent", {{"type", "mousePressed"}, {"button", "left"}, {"x", 3}, {"y", 4}});
    EXPECT_EQ(reply(*client, 2), ok(2));
    ::shutdown(client->fd, SHUT_WR);
    // Only the sending half of the socket was shut, which the server reads as the end of the
    // stream. Waiting for its socket count to fall makes sure its cleanup has run before the
    // touches are counted.
    ASSERT_TRUE(pump(*other, [&] { return server->sockets.size() == 1; }));
    // The other client's start, this client's press, and the lift made on its leaving at x = 3. A
    // fourth entry would mean that the other client's finger had been disturbed.
    ASSERT_EQ(web->touches.size(), 3u);
    EXPECT_EQ(web->touches[2].type, NativeTouchEvent::end);
    EXPECT_EQ(web->touches[2].x, 3);
    // The remaining client never asked for emulation, so its move must arrive as a mouse event.
    other->command(2, "Input.dispatchMouseEvent", {{"type", "mouseMoved"}, {"x", 1}, {"y", 1}});
    EXPECT_EQ(reply(*other, 2), ok(2));
    EXPECT_EQ(web->mice.size(), 1u) << "the mouse is a mouse again";
    ::shutdown(other->fd, SHUT_WR);
    ASSERT_TRUE(pump(*other, [&] { return server->sockets.empty(); }));
    // Now that no client is left, the finger with id 4 is cancelled, not ended: nobody lifted it.
    ASSERT_EQ(web->touches.size(), 4u);
    EXPECT_EQ(web->touches[3].type, NativeTouchEvent::cancel);
    EXPECT_EQ(web->touches[3].touch, 4u);
}

// The client gets the ordinary empty result, and the page's error text is not passed on to it.
TEST_F(PageMethodsTest, AFailedAcknowledgementStillAnswers) {
    auto client = upgraded();
    web->answerError("return 0", "the page went away");
    client->command(1, "Input.dispatchMouseEvent", {{"type", "mouseMoved"}});
    EXPECT_EQ(reply(*client, 1), ok(1));
}

TEST_F(PageMethodsTest, DeviceMetricsResizeTheContentAndAnswerOnceTheViewHasTheSize) {
    auto client = upgraded();
    resizeFollows();
    // Sent without parameters, so the size comes from the defaults, 1400 × 900, and neither scale
    // is touched.
    client->command(1, "Emulation.setDeviceMetricsOverride");
    settle(*client);
    ASSERT_TRUE(window->contentSize.has_value());
    EXPECT_EQ(*window->contentSize, (std::pair<double, double>{1400, 900}));
    EXPECT_EQ(Input::emulatedScale, 1);
    EXPECT_FALSE(web->deviceScale.has_value());
    // The view already has its size here, so only the settling time is left. The answer has to
    // come between 0.04 and 0.06 on the fake clock.
    fake.dispatch.advance(0.04);
    EXPECT_FALSE(answered(*client, 1));
    fake.dispatch.advance(0.02);
    EXPECT_EQ(reply(*client, 1), ok(1));

    client->command(2, "Emulation.setDeviceMetricsOverride", {{"width", 800}, {"height", 600}, {"deviceScaleFactor", 2}});
    settle(*client);
    fake.dispatch.advance(0.06);
    EXPECT_EQ(reply(*client, 2), ok(2));
    EXPECT_EQ(*window->contentSize, (std::pair<double, double>{800, 600}));
    EXPECT_EQ(Input::emulatedScale, 2);
    EXPECT_EQ(web->deviceScale, 2);

    client->command(3, "Emulation.clearDeviceMetricsOverride");
    // Arrives without advancing the clock: clearing resizes nothing, so there is nothing to wait
    // for. Only the input scale goes back to 1.
    EXPECT_EQ(reply(*client, 3), ok(3));
    EXPECT_EQ(Input::emulatedScale, 1);
    EXPECT_EQ(*window->contentSize, (std::pair<double, double>{800, 600})) << "the size stays";
    EXPECT_EQ(web->deviceScale, 2) << "the view's scale stays";
}

TEST_F(PageMethodsTest, DeviceMetricsParamsOfTheWrongKindFallBack) {
    auto client = upgraded();
    resizeFollows();
    // Neither the default nor a value in the cases, so a fallback that wrote a scale instead of
    // leaving it alone would be seen at the end.
    Input::emulatedScale = 3;
    // A width of "800" as a string counts as absent and gives 1400, not 800. For the scale, zero
    // and negative numbers are treated like the wrong type: ignored, with no error.
    const Json cases[] = {
        {{"width", "800"}, {"height", nullptr}, {"deviceScaleFactor", 0}},
        {{"deviceScaleFactor", -1}},
        {{"deviceScaleFactor", "2"}},
    };
    int id = 1;
    for (const auto& params : cases) {
        client->command(id, "Emulation.setDeviceMetricsOverride", params);
        settle(*client);
        fake.dispatch.advance(0.06);
        EXPECT_EQ(reply(*client, id), ok(id)) << params;
        EXPECT_EQ(*window->contentSize, (std::pair<double, double>{1400, 900})) << params;
        ++id;
    }
    EXPECT_EQ(Input::emulatedScale, 3);
    EXPECT_FALSE(web->deviceScale.has_value());
}

// A scale the view cannot render at is refused and changes nothing.
TEST_F(PageMethodsTest, DeviceMetricsWithAFractionalScaleAreRefused) {
    // The width and height are valid here, yet no size reaches the window, so the scale has to be
    // judged before anything is applied. The refusal comes without the clock moving.
    auto client = upgraded();
    resizeFollows();
    client->command(1, "Emulation.setDeviceMetricsOverride", {{"width", 100}, {"height", 100}, {"deviceScaleFactor", 1.5}});
    EXPECT_EQ(reply(*client, 1)["error"]["message"],
              "deviceScaleFactor 1.5 cannot be emulated: the view renders at whole device scales only");
    EXPECT_FALSE(window->contentSize.has_value());
    EXPECT_FALSE(web->deviceScale.has_value());
    EXPECT_EQ(Input::emulatedScale, 1);
}

TEST_F(PageMethodsTest, AResizeTheViewNeverGetsIsAnsweredAfterTheLimit) {
    // The view is deliberately not made to follow the window, so it never becomes 640 × 480 and
    // only the time limit can end the wait.
    auto client = upgraded();
    client->command(1, "Emulation.setDeviceMetricsOverride", {{"width", 640}, {"height", 480}});
    settle(*client);
    fake.dispatch.advance(CDPServer::kResizeLimit - 0.1);
    EXPECT_FALSE(answered(*client, 1));
    // The first 0.1 reaches the limit, the settling time runs after it, and 0.02 is margin. Built
    // from the server's own constants, the test holds if they are changed.
    fake.dispatch.advance(0.1 + CDPServer::kMetricsSettle + 0.02);
    EXPECT_EQ(reply(*client, 1), ok(1));
}

// A white width × height snapshot as the engine gives it.
std::string whitePNG(int width, int height) {
    GdkPixbuf* image = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, width, height);
    // A new pixbuf's pixels are uninitialised, so the fill is what makes the image predictable.
    // The value is RGBA, opaque white.
    gdk_pixbuf_fill(image, 0xffffffff);
    return pngOf(image);
}

// The loader recognises the format from the bytes, so this serves PNG and JPEG alike. Bytes that
// yield no image give 0 × 0, which matches no expected size.
std::pair<int, int> sizeOf(const std::string& image) {
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(image.data()), image.size(), nullptr);
    // Finishes the decoding, and has to come before the loader is released.
    gdk_pixbuf_loader_close(loader, nullptr);
    GdkPixbuf* decoded = gdk_pixbuf_loader_get_pixbuf(loader);
    // The pixbuf belongs to the loader, so its size is read before the loader is released and it
    // is not released itself.
    std::pair<int, int> size = decoded ? std::pair{gdk_pixbuf_get_width(decoded), gdk_pixbuf_get_height(decoded)} : std::pair{0, 0};
    g_object_unref(loader);
    return size;
}

// The page socket's captures: the snapshot's own PNG when nothing else is asked for, and the
// format, quality and clip a client asks for otherwise (a client that asked for JPEG gets JPEG).
TEST_F(PageMethodsTest, ScreenshotsAreTheSnapshotOrWhatTheClientAskedFor) {
    auto client = upgraded();
    const std::string png = whitePNG(50, 40);
    web->snapshot = png;
    // All four are sent before any reply is read; the answers are matched by id, not by order.
    client->command(1, "Page.captureScreenshot");
    client->command(2, "Page.captureScreenshot", {{"format", "jpeg"}, {"quality", 10}});
    client->command(3, "Page.captureScreenshot", {{"clip", {{"x", 5}, {"y", 5}, {"width", 10}, {"height", 10}, {"scale", 2}}}});
    client->command(4, "Page.captureScreenshot", {{"format", "gif"}});
    std::vector<std::string> data;
    for (int id : {1, 2, 3}) {
        Json answer = reply(*client, id);
        ASSERT_TRUE(answer["result"]["data"].is_string()) << answer;
        EXPECT_EQ(answer["result"].size(), 1u);
        data.push_back(decodeBase64(answer["result"]["data"]));
    }
    // Byte for byte the same, so a plain request is passed through without being decoded and
    // encoded again.
    EXPECT_EQ(data[0], png);
    EXPECT_EQ(data[1].compare(0, 3, "\xff\xd8\xff"), 0);
    EXPECT_EQ(sizeOf(data[1]), (std::pair{50, 40}));
    EXPECT_EQ(data[2].compare(0, 8, "\x89PNG\r\n\x1a\n"), 0);
    // The clip's 10 × 10 multiplied by its scale of 2.
    EXPECT_EQ(sizeOf(data[2]), (std::pair{20, 20}));
    EXPECT_NE(reply(*client, 4)["error"]["message"].get<std::string>().find("Unsupported image format"), std::string::npos);
}

// captureBeyondViewport: the whole document's snapshot when the capture reaches past the view
// (or has no clip), the view's own when the clip stays in it.
TEST_F(PageMethodsTest, CapturesBeyondTheViewTakeTheWholeDocument) {
    auto client = upgraded();
    web->snapshot = whitePNG(50, 40);
    web->documentSnapshot = whitePNG(50, 300);
    // Scrolled down by 100 in a 50 × 40 view at device scale 1.
    web->evaluationAnswer = [](const std::string&) { return ScriptResult{Json::array({0, 100, 50, 40, 1}), std::nullopt}; };
    // Clips are in document pixels and the view covers y from 100 to 140. The clip at 250 to 300
    // lies outside it and needs the document; the one at 110 to 130 lies inside, so the view's
    // snapshot is enough even with the flag set.
    struct Case {
        Json params;
        std::pair<int, int> size;
        std::string from;
    } cases[] = {
        {{{"captureBeyondViewport", true}}, {50, 300}, "document"},
        {{{"captureBeyondViewport", false}}, {50, 40}, "view"},
        {{{"captureBeyondViewport", true}, {"clip", {{"x", 0}, {"y", 250}, {"width", 50}, {"height", 50}, {"scale", 1}}}},
         {50, 50}, "document"},
        {{{"captureBeyondViewport", true}, {"clip", {{"x", 0}, {"y", 110}, {"width", 20}, {"height", 20}, {"scale", 1}}}},
         {20, 20}, "view"},
    };
    int id = 1;
    for (const auto& c : cases) {
        // Both are set anew because each round takes one away. With only the expected source
        // present, a capture that turned to the other one would have no image to return.
        web->snapshot = whitePNG(50, 40);
        web->documentSnapshot = whitePNG(50, 300);
        (c.from == "view" ? web->documentSnapshot : web->snapshot) = std::nullopt;
        client->command(id, "Page.captureScreenshot", c.params);
        Json answer = reply(*client, id++);
        ASSERT_TRUE(answer["result"]["data"].is_string()) << c.params << answer;
        EXPECT_EQ(sizeOf(decodeBase64(answer["result"]["data"])), c.size) << c.params;
    }
}

TEST_F(PageMethodsTest, NoSnapshotOrOneThatIsNotAPNGFails) {
    auto client = upgraded();
    // No snapshot, an empty one, another format's header, and a PNG signature cut to seven of its
    // eight bytes. All end in the same error, so a client never receives unusable data as a
    // picture.
    const std::optional<std::string> cases[] = {std::nullopt, std::string(), std::string("GIF89a......"),
                                                kPNG.substr(0, 7)};
    int id = 1;
    for (const auto& snapshot : cases) {
        web->snapshot = snapshot;
        client->command(id, "Page.captureScreenshot");
        EXPECT_EQ(reply(*client, id), error(id, "snapshot failed"));
        ++id;
    }
}

TEST_F(PageMethodsTest, InsertTextRunsExecCommandWithTheTextQuotedAndAnswersWhenDone) {
    auto client = upgraded();
    web->deferAnswers = true;
    web->evaluationAnswer = [](const std::string&) { return ScriptResult{Json(true), std::nullopt}; };
    // With no word from the engine's parser, the quick scan decides alone.
    web->compilesAnswer = [](const std::string&) { return false; };
    // Gathers what can break a quoted literal: quotes, a line break, a backslash, a closing script
    // tag, and U+2028, which JavaScript long treated as a line end inside strings.
    const std::string text = "say \"hi\"\nit's\\ok</script>\u2028";
    client->command(1, "Input.insertText", {{"text", text}});
    // A missing text is taken as the empty string and still runs, as the literal "" looked for
    // below.
    client->command(2, "Input.insertText");
    EXPECT_FALSE(answered(*client, 1));
    // Not awaited: each runs as an expression of its own script, the text a quoted literal in it;
    // the one with a line break through the evaluator, the empty one as the script itself.
    ASSERT_EQ(web->evaluations.size(), 2u);
    const std::string head = "document.execCommand('insertText', false, ";
    // Quoted twice: the text becomes a literal inside the expression, then the whole expression
    // becomes a literal handed to the evaluator.
    EXPECT_NE(web->evaluations[0].find(jsString(head + jsString(text) + ")")), std::string::npos) << web->evaluations[0];
    EXPECT_NE(web->evaluations[1].find(".d((" + head + "\"\")))"), std::string::npos) << web->evaluations[1];
    web->flushDeferred();
    // The script's own result, true, is not passed on; the client gets an empty result.
    EXPECT_EQ(reply(*client, 1), ok(1));
    EXPECT_EQ(reply(*client, 2), ok(2));
}

TEST_F(PageMethodsTest, TheDocumentAndSelectorsGetNodeIdsWithoutAskingThePage) {
    auto client = upgraded();
    client->command(1, "DOM.getDocument", {{"depth", -1}});
    EXPECT_EQ(reply(*client, 1), ok(1, {{"root", {{"nodeId", 1}, {"backendNodeId", 1}, {"nodeName", "#document"}}}}));
    // Id 1 is kept for the document, so selectors count from 2 and the id is the position in
    // server->nodes plus 2. The same selector asked for twice gets two ids, the unknown parent 7
    // is not refused, and a selector that is not a string is stored as empty.
    client->command(2, "DOM.querySelector", {{"nodeId", 1}, {"selector", "input[type=file]"}});
    client->command(3, "DOM.querySelector", {{"nodeId", 7}, {"selector", "input[type=file]"}});
    client->command(4, "DOM.querySelector", {{"selector", 12}});
    EXPECT_EQ(reply(*client, 2), ok(2, {{"nodeId", 2}}));
    EXPECT_EQ(reply(*client, 3), ok(3, {{"nodeId", 3}}));
    EXPECT_EQ(reply(*client, 4), ok(4, {{"nodeId", 4}}));
    EXPECT_EQ(server->nodes, (std::vector<std::string>{"input[type=file]", "input[type=file]", ""}));
    EXPECT_TRUE(web->calls.empty());
}

TEST_F(PageMethodsTest, FileInputsGetEachFileAsContentAndNameThenTheScriptAnswers) {
    auto client = upgraded();
    TempDir temp("quorvane-files");
    const std::string folder = temp.path();
    ASSERT_FALSE(folder.empty());
    std::string part = folder + "/part one.bin";
    // The length is needed because the content starts with a NUL byte: four raw bytes and the five
    // letters make nine. Bytes that are not valid text show that the content survives the trip to
    // the page.
    std::string bytes("\x00\x01\xfe\xffmodel", 9);
    // The temporary stream closes at the end of this statement, so the bytes are on disk before
    // the server is asked to read them.
    std::ofstream(part, std::ios::binary) << bytes;

    client->command(1, "DOM.querySelector", {{"selector", "#a"}});
    client->command(2, "DOM.querySelector", {{"selector", "#b"}});
    reply(*client, 2);
    web->deferAnswers = true;
    // One readable file, one missing and one directory. The last two are not errors: each keeps
    // its place and its base name, with empty content.
    client->command(3, "DOM.setFileInputFiles",
                    {{"nodeId", 3}, {"files", {part, folder + "/missing.txt", folder}}});
    EXPECT_FALSE(answered(*client, 3));
    ASSERT_EQ(web->calls.size(), 1u);
    EXPECT_NE(web->calls[0].body.find("new DataTransfer()"), std::string::npos);
    // Node 3 is the second selector asked for, since the first one got id 2.
    EXPECT_EQ(web->calls[0].args["sel"], "#b");
    gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
    gchar* base = g_path_get_basename(folder.c_str());
    std::string folderName = base;
    g_free(base);
    EXPECT_EQ(web->calls[0].args["list"],
              Json::array({Json::array({encoded, "part one.bin"}), Json::array({"", "missing.txt"}),
                           Json::array({"", folderName})}));
    // Freed only here because the comparison above still reads it; GLib hands the encoded string
    // over to the caller.
    g_free(encoded);
    web->flushDeferred();
    EXPECT_EQ(reply(*client, 3), ok(3));

    web->deferAnswers = false;
    // An empty list still goes to the page as a call, and the older node 2 still resolves to its
    // own selector.
    client->command(4, "DOM.setFileInputFiles", {{"nodeId", 2}, {"files", Json::array()}});
    EXPECT_EQ(reply(*client, 4), ok(4));
    EXPECT_EQ(web->calls.back().args, Json({{"sel", "#a"}, {"list", Json::array()}}));
}

TEST_F(PageMethodsTest, BadNodeIdsAndFileListsAreRefusedWithNoNode) {
    auto client = upgraded();
    // Two queries make 2 and 3 the only usable ids. That places 4 just past the end in the cases
    // below, while 1 is the document, which is no file input.
    client->command(1, "DOM.querySelector", {{"selector", "#a"}});
    client->command(2, "DOM.querySelector", {{"selector", "#a"}});
    reply(*client, 2);
    // Bad lists get the same "no node" error as bad ids. One entry that is not a string refuses
    // the whole list, even when the entry before it is a proper path.
    const Json cases[] = {
        {{"nodeId", 1}, {"files", Json::array()}},
        {{"nodeId", 4}, {"files", Json::array()}},
        {{"nodeId", 0}, {"files", Json::array()}},
        {{"nodeId", -5}, {"files", Json::array()}},
        {{"nodeId", "2"}, {"files", Json::array()}},
        {{"files", Json::array()}},
        {{"nodeId", 2}},
        {{"nodeId", 2}, {"files", "/etc/hostname"}},
        {{"nodeId", 2}, {"files", {"/etc/hostname", 5}}},
    };
    // Starts at 10 to stay clear of the ids already used by the two queries.
    int id = 10;
    for (const auto& params : cases) {
        client->command(id, "DOM.setFileInputFiles", params);
        EXPECT_EQ(reply(*client, id), error(id, "no node")) << params;
        ++id;
    }
    // The refusals are decided by the server alone, before any script is sent.
    EXPECT_TRUE(web->calls.empty());
}

// Clients clear the background around a screenshot and then reset it with no colour.
TEST_F(PageMethodsTest, TheDefaultBackgroundOverrideReachesTheSnapshots) {
    auto client = upgraded();
    // The colour channels run from 0 to 255 and alpha from 0 to 1, so b = 51 appears as 33 in the
    // hex form while alpha stays 0.5.
    client->command(1, "Emulation.setDefaultBackgroundColorOverride", {{"color", {{"r", 255}, {"g", 0}, {"b", 51}, {"a", 0.5}}}});
    EXPECT_EQ(reply(*client, 1), ok(1));
    // Stops the test if no override was stored, because the lines below dereference it.
    ASSERT_TRUE(web->snapshotBackground);
    EXPECT_EQ(web->snapshotBackground->hex(), "#ff0033");
    EXPECT_DOUBLE_EQ(web->snapshotBackground->alpha, 0.5);
    client->command(2, "Emulation.setDefaultBackgroundColorOverride", {{"color", {{"r", 0}, {"g", 0}, {"b", 0}}}});
    EXPECT_EQ(reply(*client, 2), ok(2));
    EXPECT_DOUBLE_EQ(web->snapshotBackground->alpha, 1.0) << "no alpha is opaque";
    client->command(3, "Emulation.setDefaultBackgroundColorOverride", Json::object());
    EXPECT_EQ(reply(*client, 3), ok(3));
    EXPECT_FALSE(web->snapshotBackground) << "no colour puts the engine's own back";
}
