/*
 * Runs documents with embedded images through the thumbnail provider and checks what comes back. A
 * test writes a document into a temporary folder, passes it to thumbnailOf and inspects the
 * collected Answer, which holds a reply or an error. The size cases check the numbers in the
 * reply. The drawing case renders the reply and reads single pixels back through surfacePixel, and
 * the failure cases expect an error in place of a reply.
 */
#include "quicklook/thumbnail/ThumbnailProvider.h"

#include <gtest/gtest.h>

#include "quicklook/QuickLookFixtures.h"

using namespace quicklook_fixtures;

namespace {

struct Answer {
    std::optional<ThumbnailReply> reply;
    std::optional<QuickLookError> error;
    int calls = 0;
};

// The callback writes into a local by reference, so an answer counts only if it arrives before
// provideThumbnail returns. Counting the calls tells a single answer from none or from two.
Answer thumbnailOf(const std::filesystem::path& file, double width, double height, double scale) {
    Answer answer;
    ThumbnailRequest request{file, {width, height}, scale};
    ThumbnailProvider().provideThumbnail(request, [&](std::optional<ThumbnailReply> reply, std::optional<QuickLookError> error) {
        ++answer.calls;
        answer.reply = std::move(reply);
        answer.error = error;
    });
    return answer;
}

// 0xRRGGBBAA of a pixel of an ARGB32 surface, alpha undone.
std::uint32_t surfacePixel(cairo_surface_t* surface, int x, int y) {
    // The stride is in bytes and may include padding, so the row offset is added to the byte
    // pointer before the cast to 32-bit pixels.
    const auto* row = cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
    const std::uint32_t argb = reinterpret_cast<const std::uint32_t*>(row)[x];
    const std::uint32_t a = argb >> 24;
    // ARGB32 colours are premultiplied by alpha. Adding a / 2 rounds to nearest: c = 64 with a =
    // 128 gives (16320 + 64) / 128 = 128. Zero alpha returns 0 and so avoids a division by zero.
    auto undo = [a](std::uint32_t c) { return a == 0 ? 0 : (c * 255 + a / 2) / a; };
    return undo(argb >> 16 & 0xff) << 24 | undo(argb >> 8 & 0xff) << 16 | undo(argb & 0xff) << 8 | a;
}

struct SizeCase {
    int imageWidth;
    int imageHeight;
    double maxWidth;
    double maxHeight;
    double scale;
    int maxPixel;
    double contextWidth;
    double contextHeight;
};

}  // namespace

TEST(ThumbnailProvider, SizesFollowTheRequest) {
    // The context is the image fitted into the requested box with its proportions kept, enlarged
    // if need be. Sides come out whole and at least 1: 3000x1000 in 128 gives 42.67, so 43, and
    // 8000x4 gives 0.064, so 1. In these rows maxPixel is the longer requested side times the
    // scale, 300 * 3 = 900, but 64 where that product is smaller.
    const std::vector<SizeCase> cases = {
        {100, 50, 256, 256, 2, 512, 256, 128},
        {200, 100, 16, 16, 1, 64, 16, 8},
        {200, 100, 16, 16, 0.5, 64, 16, 8},
        {3000, 1000, 128, 128, 1, 128, 128, 43},  // decoded at 128 x 43
        {1000, 3000, 100, 300, 3, 900, 100, 300},
        {8000, 4, 128, 128, 1, 128, 128, 1},
    };
    TempDir dir;
    for (const auto& c : cases) {
        const std::string label = std::to_string(c.imageWidth) + "x" + std::to_string(c.imageHeight) + " in " +
                                  std::to_string(c.maxWidth) + " at " + std::to_string(c.scale);
        const auto file = dir.write("doc.quorvane", documentWith(makePng(c.imageWidth, c.imageHeight)));
        Answer answer = thumbnailOf(file, c.maxWidth, c.maxHeight, c.scale);
        EXPECT_EQ(answer.calls, 1) << label;
        ASSERT_TRUE(answer.reply) << label;
        EXPECT_FALSE(answer.error) << label;
        EXPECT_EQ(answer.reply->maxPixel, c.maxPixel) << label;
        EXPECT_DOUBLE_EQ(answer.reply->contextSize.width, c.contextWidth) << label;
        EXPECT_DOUBLE_EQ(answer.reply->contextSize.height, c.contextHeight) << label;
    }
}

TEST(ThumbnailProvider, DrawsTheImageStretchedOverTheWholeContext) {
    TempDir dir;
    const auto file = dir.write("doc.quorvane", documentWith(makePng(100, 50)));
    Answer answer = thumbnailOf(file, 256, 256, 2);
    ASSERT_TRUE(answer.reply);
    Surface surface = answer.reply->render(2);
    ASSERT_TRUE(surface);
    ASSERT_EQ(cairo_image_surface_get_width(surface.get()), 512);
    ASSERT_EQ(cairo_image_surface_get_height(surface.get()), 256);
    // Enlarged 5.12 times: corners and both halves are the image's own colours.
    EXPECT_EQ(surfacePixel(surface.get(), 0, 0), 0xff0000ffu);
    // The middle of the surface is x = 256, so 200 and 300 sit on either side, clear of the
    // blended edge between the two colours.
    EXPECT_EQ(surfacePixel(surface.get(), 200, 128), 0xff0000ffu);
    EXPECT_EQ(surfacePixel(surface.get(), 300, 128), 0x0000ffffu);
    EXPECT_EQ(surfacePixel(surface.get(), 511, 255), 0x0000ffffu);
}

TEST(ThumbnailProvider, FailsWithTheOneErrorAndNoReply) {
    TempDir dir;
    // The last document carries PNG bytes under a JPEG label, so the declared type alone must be
    // enough to refuse it.
    const std::vector<std::pair<const char*, std::string>> documents = {
        {"no thumb", "{\"scene\":[1,2,3]}"},
        {"nested thumb only", "{\"a\":{\"thumb\":\"data:image/png;base64," + base64(makePng(10, 10)) + "\"}}"},
        {"too tall", documentWith(makePng(1, 8193))},
        {"jpeg", "{\"thumb\":\"data:image/jpeg;base64," + base64(makePng(10, 10)) + "\"}"},
    };
    for (const auto& [name, text] : documents) {
        Answer answer = thumbnailOf(dir.write("doc.quorvane", text), 256, 256, 1);
        EXPECT_EQ(answer.calls, 1) << name;
        EXPECT_FALSE(answer.reply) << name;
        EXPECT_TRUE(answer.error) << name;
    }
}
