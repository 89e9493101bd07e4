// Page.printToPDF on the fakes: the parameters as the engine gets them, the refusals, the Base64
// and stream answers, IO.read in chunks and IO.close, a failing and a never-ending print, and the
// same through a flat session.
#include <climits>

#include <glib.h>

#include "Base64.h"
#include "CDPFixture.h"
#include "automation/PrintToPDF.h"

namespace quorvane::testing {

namespace {

// Bytes that are not text: a NUL, high bytes, and more than one chunk of a small read.
const std::string kPDF = std::string("%PDF-1.4\n\0\xff\xfe binary tail", 24) + std::string(100, 'x');

// The helpers here let a test read as a line of requests and replies. Ids are handed out by the
// caller, since a reply is picked out by its id.
class PrintToPDFTest : public CDPServerTest {
protected:
    // Sends one command as a masked text frame and returns the whole reply with the same id, so a
    // caller can look at result, error and sessionId alike. A command whose answer is held back
    // needs client->command() instead, as in the test of the print limit.
    Json send(Client& client, int id, const std::string& method, Json params = Json::object(), const std::string& session = "") {
        Json message = {{"id", id}, {"method", method}, {"params", params}};
        // In a flat session the id stands at the top level of the message, beside id and method,
        // not inside params. Without a session the key is left out rather than sent empty.
        if (!session.empty()) message["sessionId"] = session;
        client.write(clientFrame(websocket::text, message.dump()));
        return reply(client, id);
    }
    std::string errorOf(const Json& answer) { return answer["error"].value("message", "(no error)"); }
    // Reads a stream to its end with reads of `size` bytes; the chunks' lengths in `chunks`.
    std::string readAll(Client& client, int& id, const std::string& handle, int size, std::vector<size_t>& chunks,
                        const std::string& session = "") {
        // The id is taken by reference, and each read uses up one, so on return it holds the next
        // free id for the caller's own commands.
        std::string out;
        // The bound turns a stream that never reports its end into a failed comparison instead of
        // a test that hangs.
        for (int guard = 0; guard < 1000; ++guard) {
            Json got = send(client, id++, "IO.read", {{"handle", handle}, {"size", size}}, session)["result"];
            EXPECT_EQ(got["base64Encoded"], true);
            std::string chunk = decodeBase64(got["data"]);
            // Lengths are counted after decoding, because size limits the bytes of the PDF and not
            // the longer Base64 text.
            chunks.push_back(chunk.size());
            out += chunk;
            // The end is checked after the chunk is added, since the last read can carry data and
            // eof together.
            if (got["eof"] == true) break;
        }
        return out;
    }
};

// Each case pairs the params of a command with the request they must become. What a command leaves
// out must come out at its default.
TEST(PrintRequestTest, ParametersMapToThePaperTheEngineLaysOut) {
    struct Case {
        Json params;
        PrintRequest wanted;
    };
    // Paper size and scale come from the struct's own initial values. The second case pins those
    // to numbers, as it sends 8.5, 11 and 1 and expects the same defaults back.
    PrintRequest defaults;  // US Letter, one-centimetre margins, every page
    defaults.marginTop = defaults.marginBottom = defaults.marginLeft = defaults.marginRight = 0.4;
    PrintRequest puppeteer = defaults;  // what page.pdf({landscape: true, printBackground: true}) sends
    puppeteer.landscape = puppeteer.printBackground = true;
    puppeteer.marginTop = puppeteer.marginBottom = puppeteer.marginLeft = puppeteer.marginRight = 0;
    PrintRequest a4 = defaults;
    // Bottom and right margins are not sent in this case, so they must stay at 0.4 while top and
    // left change.
    a4.paperWidth = 8.27, a4.paperHeight = 11.7, a4.marginTop = 1, a4.marginLeft = 0.5, a4.scale = 0.5;
    // Ranges are pairs of first and last page, counted from zero and both included. The text "1,
    // 3-5,7-" gives 0 to 0, 2 to 4, and 6 with INT_MAX for the open end.
    a4.pageRanges = {{0, 0}, {2, 4}, {6, INT_MAX}};
    // The long case shows that switches refused when true, such as displayHeaderFooter and
    // preferCSSPageSize, are accepted when false, and that empty templates and an empty pageRanges
    // count as not given. Whole numbers such as 1 and 0 must be taken where a fraction could
    // stand.
    const Case cases[] = {
        {Json::object(), defaults},
        {{{"transferMode", "ReturnAsStream"}, {"landscape", true}, {"displayHeaderFooter", false}, {"headerTemplate", ""},
          {"footerTemplate", ""}, {"printBackground", true}, {"scale", 1}, {"paperWidth", 8.5}, {"paperHeight", 11},
          {"marginTop", 0}, {"marginBottom", 0}, {"marginLeft", 0}, {"marginRight", 0}, {"pageRanges", ""},
          {"preferCSSPageSize", false}, {"generateTaggedPDF", true}, {"generateDocumentOutline", false}},
         puppeteer},
        {{{"paperWidth", 8.27}, {"paperHeight", 11.7}, {"marginTop", 1}, {"marginLeft", 0.5}, {"scale", 0.5},
          {"pageRanges", "1, 3-5,7-"}},
         a4},
    };
    for (const auto& c : cases) {
        std::string error;
        auto got = printRequestFrom(c.params, error);
        // The result is empty on a refusal, so this has to stop the test before the fields are
        // read.
        ASSERT_TRUE(got) << c.params.dump() << ": " << error;
        EXPECT_EQ(std::make_pair(got->paperWidth, got->paperHeight), std::make_pair(c.wanted.paperWidth, c.wanted.paperHeight));
        // Exact comparison of doubles holds because the inches are handed on as given, with no
        // conversion to another unit on the way.
        EXPECT_EQ((std::vector<double>{got->marginTop, got->marginBottom, got->marginLeft, got->marginRight}),
                  (std::vector<double>{c.wanted.marginTop, c.wanted.marginBottom, c.wanted.marginLeft, c.wanted.marginRight}));
        EXPECT_EQ(got->landscape, c.wanted.landscape) << c.params.dump();
        EXPECT_EQ(got->printBackground, c.wanted.printBackground) << c.params.dump();
        EXPECT_EQ(got->scale, c.wanted.scale) << c.params.dump();
        EXPECT_EQ(got->pageRanges, c.wanted.pageRanges) << c.params.dump();
    }
}

// A refusal gives no request and puts its reason into error, and that text is what a client gets
// to read.
TEST(PrintRequestTest, ParametersOutOfRangeOrBeyondTheEngineAreRefusedClearly) {
    // Scale is tried on both sides of its range. The empty content area comes from values that are
    // each valid alone: paper 2 inches wide less margins of 1 and 1 leaves a width of 0.
    const std::pair<Json, std::string> cases[] = {
        {{{"scale", 3}}, "scale is outside [0.1 - 2] range"},
        {{{"scale", 0.05}}, "scale is outside [0.1 - 2] range"},
        {{{"scale", "big"}}, "scale must be a number"},
        {{{"paperWidth", 0}}, "paperWidth and paperHeight must be positive (inches)"},
        {{{"paperHeight", -1}}, "paperWidth and paperHeight must be positive (inches)"},
        {{{"marginLeft", -0.1}}, "margins must not be negative (inches)"},
        {{{"paperWidth", 2}, {"marginLeft", 1}, {"marginRight", 1}}, "invalid print parameters: content area is empty"},
        {{{"landscape", "yes"}}, "landscape must be a boolean"},
        {{{"displayHeaderFooter", true}}, "displayHeaderFooter is not available: this application prints no headers or footers"},
        {{{"preferCSSPageSize", true}}, "preferCSSPageSize is not available: give the paper size as paperWidth and paperHeight"},
        {{{"pageRanges", 3}}, "pageRanges must be a string"},
        {{{"pageRanges", "2-x"}}, "Page range syntax error: \"2-x\" (pages are numbered from 1, as in \"1-5, 8, 11-13\")"},
    };
    for (const auto& [params, says] : cases) {
        // A fresh string for each case keeps the message of one refusal from passing for that of
        // the next.
        std::string error;
        EXPECT_FALSE(printRequestFrom(params, error)) << params.dump();
        // The whole text is compared, so a change of wording in the parser has to be made here
        // too.
        EXPECT_EQ(error, says) << params.dump();
    }
}

TEST(PrintRequestTest, PageRangesCountFromOneAndOpenEndsReachTheEdges) {
    using Ranges = std::vector<std::pair<int, int>>;
    // Empty or blank text succeeds with an empty list, which is different from a refusal. Blanks
    // around numbers, dashes and commas do not count: " 1 - 2 ,4" gives 0 to 1 and 3 to 3. A
    // missing start means page index 0, so "-3" is 0 to 2, and a missing end means INT_MAX.
    const std::pair<const char*, Ranges> good[] = {
        {"", {}},
        {"  ", {}},
        {"3", {{2, 2}}},
        {" 1 - 2 ,4", {{0, 1}, {3, 3}}},
        {"-3", {{0, 2}}},
        {"4-", {{3, INT_MAX}}},
        {"2-2", {{1, 1}}},
    };
    for (const auto& [text, wanted] : good) {
        std::string error;
        auto got = parsePageRanges(text, error);
        ASSERT_TRUE(got) << text << ": " << error;
        EXPECT_EQ(*got, wanted) << text;
    }
    // Zero is refused because pages count from one, a lone dash because it has neither end, and
    // "+2" although many number parsers would take the sign. "5-2" is well formed but runs
    // backwards, so it has a message of its own.
    const std::pair<const char*, const char*> bad[] = {
        {"0", "Page range syntax error"},    {"-", "Page range syntax error"},
        {"1,,2", "Page range syntax error"}, {"1-2-3", "Page range syntax error"},
        {"a", "Page range syntax error"},    {"+2", "Page range syntax error"},
        {"5-2", "Page range is invalid (start > end)"},
    };
    for (const auto& [text, says] : bad) {
        std::string error;
        EXPECT_FALSE(parsePageRanges(text, error)) << text;
        // A search backwards from position 0 can match only at the start, so this is a prefix
        // test. The rest of the message, such as the quoted input, is free to differ.
        EXPECT_EQ(error.rfind(says, 0), 0u) << text << ": " << error;
    }
}

TEST_F(PrintToPDFTest, TheEngineGetsTheRequestAndTheAnswerIsThePDFInBase64) {
    web->printed = kPDF;
    auto client = upgraded();
    Json got = send(*client, 1, "Page.printToPDF", {{"landscape", true}, {"paperWidth", 11.7}, {"pageRanges", "2"}});
    // Comparing the decoded bytes also shows that the NUL and the high bytes of kPDF come through
    // whole.
    EXPECT_EQ(decodeBase64(got["result"]["data"]), kPDF);
    // The presence of a stream key tells a client which kind of answer it has, so the Base64
    // answer must not carry one.
    EXPECT_FALSE(got["result"].contains("stream"));
    ASSERT_EQ(web->prints.size(), 1u);
    EXPECT_TRUE(web->prints[0].landscape);
    EXPECT_EQ(web->prints[0].paperWidth, 11.7);
    // Page "2" of the command reaches the engine as index 1, first and last alike.
    EXPECT_EQ(web->prints[0].pageRanges, (std::vector<std::pair<int, int>>{{1, 1}}));
}

TEST_F(PrintToPDFTest, RefusalsReachNeitherTheEngineNorLeaveTheClientWaiting) {
    web->printed = kPDF;
    auto client = upgraded();
    EXPECT_EQ(errorOf(send(*client, 1, "Page.printToPDF", {{"transferMode", "ReturnAsFile"}})),
              "transferMode must be \"ReturnAsBase64\" or \"ReturnAsStream\"");
    EXPECT_EQ(errorOf(send(*client, 2, "Page.printToPDF", {{"scale", 9}})), "scale is outside [0.1 - 2] range");
    // Both commands above were refused on their parameters alone, so no print may have started.
    EXPECT_TRUE(web->prints.empty());
    // With no PDF to give, the fake engine fails the print. This request is valid and does reach
    // the engine, hence the one print counted below, and the engine's own message must come back
    // as the error.
    web->printed.reset();
    EXPECT_EQ(errorOf(send(*client, 3, "Page.printToPDF")), "the printer is out of paper");
    EXPECT_EQ(web->prints.size(), 1u);
}

TEST_F(PrintToPDFTest, AStreamIsReadInChunksToItsEndAndThenClosed) {
    web->printed = kPDF;
    auto client = upgraded();
    Json got = send(*client, 1, "Page.printToPDF", {{"transferMode", "ReturnAsStream"}})["result"];
    ASSERT_TRUE(got["stream"].is_string());
    // The data key stays in a stream answer but is empty. The bytes are to be had only through
    // IO.read.
    EXPECT_EQ(got["data"], "");
    std::string handle = got["stream"];
    int id = 2;
    std::vector<size_t> chunks;
    EXPECT_EQ(readAll(*client, id, handle, 40, chunks), kPDF);
    // kPDF has 24 + 100 = 124 bytes, so reads of 40 give three full chunks and a rest of 4. There
    // is no fifth, empty chunk, because the read that takes the last byte already reports eof.
    EXPECT_EQ(chunks, (std::vector<size_t>{40, 40, 40, 4}));
    // At its end a read gives nothing more, and says so again.
    Json after = send(*client, id++, "IO.read", {{"handle", handle}})["result"];
    // Reading past the end is a normal answer and not an error. The handle stays valid until
    // IO.close.
    EXPECT_EQ(after, (Json{{"base64Encoded", true}, {"data", ""}, {"eof", true}}));
    // An offset reads from there.
    Json from = send(*client, id++, "IO.read", {{"handle", handle}, {"offset", 120}})["result"];
    // Offset 120 of 124 bytes leaves the last 4, although the stream had already been read to its
    // end.
    EXPECT_EQ(decodeBase64(from["data"]), kPDF.substr(120));
    // A fixed id lets the whole reply be compared, which shows that the result is an empty object
    // and that nothing else is sent along.
    EXPECT_EQ(send(*client, 50, "IO.close", {{"handle", handle}}), (Json{{"id", 50}, {"result", Json::object()}}));
    // Closing forgets the handle, so a later read and a second close get the same refusal as a
    // handle that never existed.
    EXPECT_EQ(errorOf(send(*client, id++, "IO.read", {{"handle", handle}})), "Invalid stream handle");
    EXPECT_EQ(errorOf(send(*client, id++, "IO.close", {{"handle", handle}})), "Invalid stream handle");
}

TEST_F(PrintToPDFTest, BadReadsAndOtherConnectionsStreamsAreRefused) {
    web->printed = kPDF;
    auto client = upgraded();
    std::string handle = send(*client, 1, "Page.printToPDF", {{"transferMode", "ReturnAsStream"}})["result"]["stream"];
    // The table is built after the print because several cases need a real handle. Only with a
    // valid one does the check of size or offset come into play.
    const std::pair<Json, std::string> cases[] = {
        {Json::object(), "Invalid stream handle"},
        {{{"handle", "no-such-stream"}}, "Invalid stream handle"},
        {{{"handle", handle}, {"size", 0}}, "size must be a positive integer"},
        {{{"handle", handle}, {"size", 1.5}}, "size must be a positive integer"},
        {{{"handle", handle}, {"offset", -1}}, "offset must be a non-negative integer"},
    };
    int id = 2;
    for (const auto& [params, says] : cases) EXPECT_EQ(errorOf(send(*client, id++, "IO.read", params)), says) << params.dump();
    // A stream belongs to the connection that printed.
    auto other = upgraded();
    // The handle is live at this moment, as the reads below prove, so the refusal can only come
    // from asking on another connection.
    EXPECT_EQ(errorOf(send(*other, 1, "IO.read", {{"handle", handle}})), "Invalid stream handle");
    // The bad reads moved nothing: the whole PDF is still there to read.
    Json whole = send(*client, id++, "IO.read", {{"handle", handle}})["result"];
    // No offset is given, so this read goes on from the stream's current position. Getting all 124
    // bytes shows that the position is still 0.
    EXPECT_EQ(decodeBase64(whole["data"]), kPDF);
    EXPECT_EQ(whole["eof"], true);
}

TEST_F(PrintToPDFTest, APrintThatNeverEndsIsAnsweredWithAnErrorAtTheLimit) {
    web->holdPrints = true;
    auto client = upgraded();
    // The command goes out without waiting for a reply, since none is due until the limit has
    // passed.
    client->command(1, "Page.printToPDF");
    settle(*client);
    // The print must have reached the engine before the clock is moved, and its callback is called
    // by index further down.
    ASSERT_EQ(web->heldPrints.size(), 1u);
    // One second before the limit the client must still have heard nothing. The next step of 1.5
    // seconds goes half a second past it.
    fake.dispatch.advance(CDPServer::kPrintLimit - 1);
    settle(*client);
    EXPECT_TRUE(client->messages().empty());
    fake.dispatch.advance(1.5);
    EXPECT_EQ(errorOf(reply(*client, 1)), "the print did not finish within 60 seconds");
    // The engine's late answer is not a second reply.
    web->heldPrints[0](kPDF, "");
    // This gives a wrong second reply the time to arrive, without which the count below would
    // prove nothing.
    settle(*client);
    EXPECT_EQ(client->messages().size(), 1u);
}

TEST_F(PrintToPDFTest, ASessionPrintsAndReadsItsStreamUnderItsOwnId) {
    web->printed = kPDF;
    auto client = upgraded();
    // With flatten set, the commands of the session travel over the same socket and are told apart
    // by the sessionId returned here.
    std::string session = send(*client, 1, "Target.attachToTarget", {{"targetId", "page1"}, {"flatten", true}})["result"]["sessionId"];
    ASSERT_FALSE(session.empty());
    Json got = send(*client, 2, "Page.printToPDF", {{"transferMode", "ReturnAsStream"}}, session);
    EXPECT_EQ(got["sessionId"], session);
    int id = 3;
    std::vector<size_t> chunks;
    // A size of 1 << 20 is far more than the 124 bytes there are, so one read takes everything and
    // a single chunk is expected.
    EXPECT_EQ(readAll(*client, id, got["result"]["stream"], 1 << 20, chunks, session), kPDF);
    EXPECT_EQ(chunks, (std::vector<size_t>{kPDF.size()}));
    // The id is not advanced here, because the comparison below needs the same number. readAll has
    // left it at one not yet used.
    Json closed = send(*client, id, "IO.close", {{"handle", got["result"]["stream"]}}, session);
    EXPECT_EQ(closed, (Json{{"id", id}, {"sessionId", session}, {"result", Json::object()}}));
}

}  // namespace

}  // namespace quorvane::testing
