// Screenshots cut to a clip, scaled and encoded as PNG or JPEG, from a snapshot PNG.
#include <gtest/gtest.h>

#include <gdk-pixbuf/gdk-pixbuf.h>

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

    // Past the view, wholly or in part, is refused; never answered cut down.
    for (auto rect : {ScreenshotRequest::Rect{300, 300, 10, 10}, ScreenshotRequest::Rect{-50, -50, 100, 100},
                      ScreenshotRequest::Rect{150, 0, 100, 50}}) {
        ScreenshotRequest outside{"png", 80, rect};
        EXPECT_FALSE(encodeScreenshot(png, outside, error)) << rect.x << "," << rect.y;
        EXPECT_EQ(error, "the clip reaches outside the visible area of the page, and only what is in view can be captured");
    }
    EXPECT_FALSE(encodeScreenshot("not a png", ScreenshotRequest{}, error));
    EXPECT_EQ(error, "snapshot failed");
}

}  // namespace quorvane
