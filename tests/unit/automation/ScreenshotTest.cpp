// Screenshots cut to a clip, scaled and encoded as PNG or JPEG, from a snapshot PNG.
#include <gtest/gtest.h>

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <webp/decode.h>

#include "TestImages.h"
#include "automation/Screenshot.h"

namespace quorvane {

namespace {

// A width × height snapshot, white with a red square of 20 × 20 at (40, 30).
std::string snapshot(int width, int height) {
    GdkPixbuf* image = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, width, height);
    gdk_pixbuf_fill(image, 0xffffffff);
    GdkPixbuf* square = gdk_pixbuf_new_subpixbuf(image, 40, 30, 20, 20);
    gdk_pixbuf_fill(square, 0xff0000ff);
    g_object_unref(square);
    return pngOf(image);
}

struct Decoded {
    int width = 0, height = 0;
    guint32 first = 0;  // the top left pixel, RGB
    std::vector<guint32> pixels;  // RGBA, row by row
    guint32 at(int x, int y) const { return pixels[size_t(y) * width + x]; }
};

Decoded decode(const std::string& bytes) {
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes.data()), bytes.size(), nullptr);
    gdk_pixbuf_loader_close(loader, nullptr);
    GdkPixbuf* image = gdk_pixbuf_loader_get_pixbuf(loader);
    Decoded out;
    if (image) {
        out.width = gdk_pixbuf_get_width(image);
        out.height = gdk_pixbuf_get_height(image);
        const guchar* p = gdk_pixbuf_get_pixels(image);
        out.first = (guint32(p[0]) << 16) | (guint32(p[1]) << 8) | p[2];
        int channels = gdk_pixbuf_get_n_channels(image), stride = gdk_pixbuf_get_rowstride(image);
        for (int y = 0; y < out.height; ++y)
            for (int x = 0; x < out.width; ++x) {
                const guchar* q = p + y * stride + x * channels;
                out.pixels.push_back(guint32(q[0]) << 24 | guint32(q[1]) << 16 | guint32(q[2]) << 8 |
                                     (channels == 4 ? q[3] : 0xff));
            }
    }
    g_object_unref(loader);
    return out;
}

}  // namespace

TEST(Screenshot, ClipsScalesAndEncodes) {
    std::string png = snapshot(200, 100);
    struct Case {
        const char* name;
        ScreenshotRequest request;
        int width, height;
        guint32 first;
        bool jpeg;
    } cases[] = {
        {"whole view", {}, 200, 100, 0xffffff, false},
        {"clip on the square", {"png", 80, ScreenshotRequest::Rect{40, 30, 20, 20}, 1, 0, 0, 0}, 20, 20, 0xff0000, false},
        // A scrolled document: the clip is in document pixels.
        {"scrolled clip", {"png", 80, ScreenshotRequest::Rect{40, 130, 10, 10}, 1, 0, 100, 200}, 10, 10, 0xff0000, false},
        // A snapshot of twice the CSS size (device scale 2), then scaled by one half.
        {"device pixels", {"png", 80, ScreenshotRequest::Rect{20, 15, 10, 10}, 0.5, 0, 0, 100}, 10, 10, 0xff0000, false},
        {"jpeg", {"jpeg", 90, std::nullopt, 1, 0, 0, 0}, 200, 100, 0xffffff, true},
    };
    for (const auto& c : cases) {
        std::string error;
        auto out = encodeScreenshot(png, c.request, error);
        ASSERT_TRUE(out) << c.name << ": " << error;
        EXPECT_EQ(out->compare(0, 3, c.jpeg ? "\xff\xd8\xff" : "\x89PN"), 0) << c.name;
        Decoded d = decode(*out);
        EXPECT_EQ(d.width, c.width) << c.name;
        EXPECT_EQ(d.height, c.height) << c.name;
        // JPEG is lossy: near the colour is enough.
        if (!c.jpeg) EXPECT_EQ(d.first, c.first) << c.name;
        else EXPECT_GE(d.first & 0xff, 0xf0u) << c.name;
    }
}

TEST(Screenshot, JpegQualityAndRefusals) {
    std::string png = snapshot(200, 100);
    std::string error;
    ScreenshotRequest low, high;
    low.format = high.format = "jpeg";
    low.quality = 5;
    high.quality = 100;
    auto small = encodeScreenshot(png, low, error), large = encodeScreenshot(png, high, error);
    ASSERT_TRUE(small && large);
    EXPECT_LT(small->size(), large->size());

    EXPECT_FALSE(encodeScreenshot("not a png", ScreenshotRequest{}, error));
    EXPECT_EQ(error, "snapshot failed");
}

// A clip is the size asked for wherever it lies: what it holds of the snapshot is copied, the
// rest is the ground (white, or the background a client set), as in Chromium.
TEST(Screenshot, ClipsPastTheSnapshotKeepTheirSizeOverTheGround) {
    std::string png = snapshot(200, 100);
    constexpr guint32 kWhite = 0xffffffff, kRed = 0xff0000ff, kClear = 0;
    struct Case {
        const char* name;
        ScreenshotRequest::Rect clip;
        Color ground;
        int width, height;
        std::vector<std::tuple<int, int, guint32>> pixels;
    } cases[] = {
        {"wholly past the view", {300, 300, 10, 10}, {1, 1, 1, 1}, 10, 10, {{0, 0, kWhite}, {9, 9, kWhite}}},
        // Left of the page starts at its edge, as in Chromium; above it is ground.
        {"above and left of it", {-50, -50, 100, 100}, {1, 1, 1, 1}, 100, 100, {{0, 0, kWhite}, {50, 80, kRed}, {90, 80, kWhite}}},
        {"past its right edge", {150, 0, 100, 50}, {0, 0, 0, 0}, 100, 50, {{49, 10, kWhite}, {50, 10, kClear}}},
        // Whole CSS pixels, as Chromium rounds the clip.
        {"fractional", {39.6, 29.5, 10.4, 10.6}, {1, 1, 1, 1}, 10, 11, {{0, 0, kRed}, {9, 10, kRed}}},
    };
    for (const auto& c : cases) {
        ScreenshotRequest request{"png", 80, c.clip};
        request.ground = c.ground;
        std::string error;
        auto out = encodeScreenshot(png, request, error);
        ASSERT_TRUE(out) << c.name << ": " << error;
        Decoded d = decode(*out);
        EXPECT_EQ(d.width, c.width) << c.name;
        EXPECT_EQ(d.height, c.height) << c.name;
        for (auto [x, y, rgba] : c.pixels) EXPECT_EQ(d.at(x, y), rgba) << c.name << " at " << x << "," << y;
    }
}

// WebP, which gdk-pixbuf cannot write, comes from libwebp with the clip's size and colours.
TEST(Screenshot, WebPHasTheClipsSizeAndColours) {
    ScreenshotRequest request{"webp", 100, ScreenshotRequest::Rect{30, 20, 20, 20}};
    std::string error;
    auto out = encodeScreenshot(snapshot(200, 100), request, error);
    ASSERT_TRUE(out) << error;
    ASSERT_GE(out->size(), 12u);
    EXPECT_EQ(out->substr(0, 4) + out->substr(8, 4), "RIFFWEBP");
    int width = 0, height = 0;
    uint8_t* rgba = WebPDecodeRGBA(reinterpret_cast<const uint8_t*>(out->data()), out->size(), &width, &height);
    ASSERT_NE(rgba, nullptr);
    EXPECT_EQ(std::pair(width, height), std::pair(20, 20));
    // White above and left of the red square, red inside it (lossy: near is enough).
    auto near = [&](int x, int y, int r, int g, int b) {
        const uint8_t* p = rgba + (y * width + x) * 4;
        return std::abs(p[0] - r) < 24 && std::abs(p[1] - g) < 24 && std::abs(p[2] - b) < 24;
    };
    EXPECT_TRUE(near(2, 2, 255, 255, 255));
    EXPECT_TRUE(near(16, 16, 255, 0, 0));
    WebPFree(rgba);
}

}  // namespace quorvane
