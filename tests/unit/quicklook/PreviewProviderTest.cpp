/*
 * Checks the preview reply for a document on disk: the size to show, the title, the content type
 * and the PNG bytes, or a QuickLookError when there is no usable picture. Each test writes a
 * document into a TempDir and passes it to previewOf, which turns the callback into a return value
 * by running the main loop. It also checks that the callback runs once and not before
 * providePreview returns.
 */
#include "quicklook/preview/PreviewProvider.h"

#include <gtest/gtest.h>

#include "fakes/MainLoop.h"
#include "quicklook/QuickLookFixtures.h"

using namespace quicklook_fixtures;

namespace {

// The provider answers later, on this thread's main context.
PreviewResult previewOf(const std::filesystem::path& file) {
    std::optional<PreviewResult> answer;
    int calls = 0;
    // The provider is a temporary that is destroyed at the end of this statement, so the answer
    // has to arrive without it. The callback writes to the locals above by reference, which is why
    // the loop runs inside this function.
    PreviewProvider().providePreview(PreviewRequest{file}, [&](PreviewResult result) {
        ++calls;
        answer = std::move(result);
    });
    EXPECT_FALSE(answer.has_value()) << "answered before returning";
    if (!quorvane::fakes::runMainLoopUntil([&] { return answer.has_value(); }, 30)) {
        ADD_FAILURE() << "no answer";
        return QuickLookError{};
    }
    // Let anything queued behind the answer run too, so a second call would show.
    quorvane::fakes::runMainLoopUntilIdle();
    EXPECT_EQ(calls, 1);
    return std::move(*answer);
}

}  // namespace

TEST(PreviewProvider, ShowsTheImageAtItsOwnSize) {
    TempDir dir;
    const Bytes png = makePng(100, 50);
    auto result = previewOf(dir.write("Small part.v2.quorvane", documentWith(png, "\"a\":[1]")));
    ASSERT_TRUE(std::holds_alternative<PreviewReply>(result));
    const auto& reply = std::get<PreviewReply>(result);
    EXPECT_EQ(reply.contentSize.width, 100);
    EXPECT_EQ(reply.contentSize.height, 50);
    EXPECT_EQ(reply.contentType, "image/png");
    // Only the last extension is dropped; the space and the inner dot stay.
    EXPECT_EQ(reply.title, "Small part.v2");
    EXPECT_EQ(reply.data, png);
}

TEST(PreviewProvider, CapsTheSizeButHandsOverTheWholePng) {
    TempDir dir;
    const Bytes png = makePng(4000, 3000);
    auto result = previewOf(dir.write("big.quorvane", documentWith(png)));
    ASSERT_TRUE(std::holds_alternative<PreviewReply>(result));
    const auto& reply = std::get<PreviewReply>(result);
    EXPECT_EQ(reply.contentSize.width, 2048);
    // The long side shrinks from 4000 to 2048, a factor of 0.512, and 3000 * 0.512 = 1536.
    EXPECT_EQ(reply.contentSize.height, 1536);
    EXPECT_EQ(reply.data, png);
    // The limit of 8192 is above the picture's size, so a width of 4000 shows that the bytes were
    // not scaled down.
    auto full = QuorvaneThumb::image(reply.data, 8192);
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(gdk_pixbuf_get_width(full.get()), 4000);
}

// Text chunks are not held beside the pixels while the picture is checked, but the reply still
// hands over the PNG as the document holds it.
TEST(PreviewProvider, HandsOverAPngWithTextChunksWhole) {
    TempDir dir;
    const Bytes png = afterHeader(makePng(300, 200), chunk("tEXt", asBytes(std::string("Comment\0") + std::string(200000, 'x'))));
    auto result = previewOf(dir.write("texts.quorvane", documentWith(png)));
    ASSERT_TRUE(std::holds_alternative<PreviewReply>(result));
    const auto& reply = std::get<PreviewReply>(result);
    EXPECT_EQ(reply.contentSize.width, 300);
    EXPECT_EQ(reply.contentSize.height, 200);
    EXPECT_EQ(reply.data, png);
}

TEST(PreviewProvider, FailsWithTheOneError) {
    TempDir dir;
    // The first thumb sits one level too deep, the second picture is one pixel over the 8192
    // limit, and the third is valid Base64 that decodes to ABC, which is no PNG.
    const std::vector<std::pair<const char*, std::string>> documents = {
        {"no thumb", "{\"a\":{\"thumb\":\"data:image/png;base64," + base64(makePng(10, 10)) + "\"}}"},
        {"too tall", documentWith(makePng(1, 8193))},
        {"not an image", "{\"thumb\":\"data:image/png;base64,QUJD\"}"},
    };
    for (const auto& [name, text] : documents) {
        auto result = previewOf(dir.write("doc.quorvane", text));
        EXPECT_TRUE(std::holds_alternative<QuickLookError>(result)) << name;
    }
    EXPECT_TRUE(std::holds_alternative<QuickLookError>(previewOf(dir / "absent.quorvane")));
    EXPECT_EQ(QuickLookError::domain, "korrin.quorvane");
    EXPECT_EQ(QuickLookError::code, 1);
}
