/*
 * Exercises the hand-over of a file's text to the page, first the decoding of single pieces and
 * then whole pushes through a fake dispatcher and web view. A push reads a temporary file, sends
 * its decoded pieces as script calls and reports once through a callback, with an error text or
 * none. The fake page holds its answers back until the fixture releases them, which is what makes
 * the number of pieces in flight countable.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "fakes/FakePlatform.h"
#include "fakes/TempDir.h"
#include "hosting/OfferText.h"

using namespace quorvane;
using quorvane::fakes::FakeDispatch;
using quorvane::fakes::FakeWebView;

namespace {

TEST(OfferTextPieces, DecodeAsThePageDoesAndKeepACutCharacterForTheNext) {
    struct Case {
        // `tail` holds the bytes kept from the piece before; `kept` is what must be left over for
        // the next one.
        std::string tail, bytes;
        bool last;
        std::string text, kept;
    };
    // Incomplete characters wait in the tail unless the piece is the last, when they become
    // U+FFFD. The literals split before "b" stop the hex escape from taking it as another digit.
    const Case cases[] = {
        {"", "plain", false, "plain", ""},
        {"", "a\xC3", false, "a", "\xC3"},                          // two bytes, one there
        {"", "a\xE2\x82", false, "a", "\xE2\x82"},                  // three bytes, two there
        {"", "a\xF0\x9F\x98", false, "a", "\xF0\x9F\x98"},          // four bytes, three there
        {"\xC3", "\xBCx", false, "\xC3\xBCx", ""},                  // the kept byte completes
        {"", "a\xC3", true, "a\xEF\xBF\xBD", ""},                   // the file ends inside one
        {"", std::string("a\0b", 3), false, "a\xEF\xBF\xBD" "b", ""},  // no NUL reaches a script
        {"", "a\xFF" "b", false, "a\xEF\xBF\xBD" "b", ""},
        {"", "\x80\x80\x80\x80", false, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", ""},
        {"", "", true, "", ""},
    };
    for (const auto& c : cases) {
        // The call both reads and rewrites the tail, so it gets a copy of the constant case.
        std::string tail = c.tail;
        EXPECT_EQ(OfferText::pieceText(c.bytes.data(), c.bytes.size(), c.last, tail), c.text) << c.bytes;
        EXPECT_EQ(tail, c.kept) << c.bytes;
    }
}

class OfferTextPush : public ::testing::Test {
protected:
    std::string file(const std::string& bytes) {
        std::string path = temp.path() + "/offer.quorvane";
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    // Pushes `path` in pieces of `piece` bytes, the page taking its pieces only when the test
    // lets it; notes how many calls were ever waiting at once.
    void push(const std::string& path, size_t piece) {
        web.deferAnswers = true;
        web.answerValue("quorvane.offerText", nullptr);
        OfferText::push(dispatch, web, path, "/__open/ID/offer.quorvane",
                        [this](std::optional<std::string> f) {
                            ++finished;
                            failure = f;
                        },
                        piece);
        // The turn limit keeps a push that never reports from hanging the run; `finished` then
        // stays 0 and the test fails. The waiting calls are counted before the flush, since
        // afterwards they have been answered.
        for (int turn = 0; turn < 10000 && !finished; ++turn) {
            dispatch.runDue();
            waitingMost = std::max(waitingMost, web.deferred.size());
            web.flushDeferred();
        }
    }
    // Joins the pieces in the order they were sent, checking on the way that each carries the same
    // key.
    std::string received() const {
        std::string text;
        for (const auto& call : web.calls) {
            EXPECT_EQ(call.args["k"], "/__open/ID/offer.quorvane");
            EXPECT_NE(call.body.find("Symbol.for('quorvane.offerText')"), std::string::npos);
            text += call.args["x"].get<std::string>();
        }
        return text;
    }

    fakes::TempDir temp{"offer-text"};
    FakeDispatch dispatch;
    FakeWebView web;
    // A count and not a flag, so that a callback run twice shows as 2.
    int finished = 0;
    std::optional<std::string> failure;
    size_t waitingMost = 0;
};

// One round of the text is 17 bytes, so the file has 3 + 40 * 17 = 683 bytes, or 98 reads of at
// most 7. As 7 and 17 share no factor, the cuts fall at every offset within the pattern, inside
// the two, three and four byte characters too.
TEST_F(OfferTextPush, HandsTheTextOverInPiecesTwoAtMostOnTheirWay) {
    std::string text;
    for (int i = 0; i < 40; ++i) text += "λ-mesh ✓ 😀 ";
    push(file("\xEF\xBB\xBF" + text), 7);
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(failure, std::nullopt);
    EXPECT_EQ(received(), text);  // the byte order mark left out, no character split
    EXPECT_GT(web.calls.size(), 50u);
    EXPECT_LE(waitingMost, 2u);
    EXPECT_GE(waitingMost, 1u);
}

TEST_F(OfferTextPush, AnEmptyFileIsDoneWithoutAPiece) {
    push(file(""), 7);
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(failure, std::nullopt);
    EXPECT_TRUE(web.calls.empty());
}

// The refusal is registered before push() adds its own answer for the same script, and the test
// relies on the earlier one being used. A hundred bytes would make ten pieces, but no more than
// the two allowed on their way may have left.
TEST_F(OfferTextPush, APageThatRefusesAPieceEndsThePush) {
    web.answerError("quorvane.offerText", "the page went away");
    push(file(std::string(100, 'v')), 10);
    EXPECT_EQ(finished, 1);
    ASSERT_TRUE(failure);
    EXPECT_NE(failure->find("the page went away"), std::string::npos) << *failure;
    EXPECT_LE(web.calls.size(), 2u);
}

TEST_F(OfferTextPush, AMissingFileIsAFailure) {
    push(temp.path() + "/gone.quorvane", 10);
    EXPECT_EQ(finished, 1);
    ASSERT_TRUE(failure);
    EXPECT_NE(failure->find("could not be opened"), std::string::npos) << *failure;
    EXPECT_TRUE(web.calls.empty());
}

}  // namespace
