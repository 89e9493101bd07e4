/*
 * Turns a client's screenshot parameters into a checked request, has the WebView take a PNG
 * snapshot, and makes the image asked for out of it. screenshotRequestFrom fills in only what the
 * client says; the scroll position, viewport size and device scale must be put into the request
 * before captureScreenshot, which uses them to choose between the view and the whole document. Its
 * callback hands the PNG to encodeScreenshot, which crops, scales, flattens and encodes in that
 * order. A failure is an empty optional with a text in the error.
 */
#include "automation/Screenshot.h"
#include "automation/Params.h"
#include "platform/WebView.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <webp/encode.h>

namespace quorvane {

std::optional<ScreenshotRequest> screenshotRequestFrom(const Json& params, std::string& error) {
    ScreenshotRequest request;
    request.format = stringParam(params, "format", "png");
    if (request.format != "png" && request.format != "jpeg" && request.format != "webp") {
        error = "Unsupported image format: " + request.format + " (png, jpeg and webp are)";
        return std::nullopt;
    }
    // The range is checked before the cast to int, so a huge value is refused and not cut down. It
    // is checked for png too; with no quality given the struct's 80 stays.
    if (auto quality = integerParam(params, "quality")) {
        if (*quality < 0 || *quality > 100) {
            error = "quality must be between 0 and 100";
            return std::nullopt;
        }
        request.quality = static_cast<int>(*quality);
    }
    auto clip = params.find("clip");
    // A clip that is not an object counts as no clip, while an object lacking one of its four
    // numbers is an error.
    if (clip != params.end() && clip->is_object()) {
        auto x = numberParam(*clip, "x"), y = numberParam(*clip, "y");
        auto w = numberParam(*clip, "width"), h = numberParam(*clip, "height");
        if (!x || !y || !w || !h) {
            error = "clip needs x, y, width and height";
            return std::nullopt;
        }
        // Chromium captures whole CSS pixels: the clip's sides are rounded.
        if (std::lround(*w) <= 0 || std::lround(*h) <= 0) {
            // A width of 0.4 rounds to 0 and is refused, 0.5 rounds to 1 and passes. When both
            // sides fail, the message names the width.
            error = std::string("Cannot take screenshot with 0 ") + (std::lround(*w) <= 0 ? "width." : "height.");
            return std::nullopt;
        }
        // The sides are stored unrounded; captureScreenshot and encodeScreenshot each round them
        // in the same way.
        request.clip = ScreenshotRequest::Rect{*x, *y, *w, *h};
        request.scale = numberParam(*clip, "scale").value_or(1.0);
        if (request.scale <= 0) {
            error = "clip scale must be positive";
            return std::nullopt;
        }
    }
    request.beyondViewport = boolParam(params, "captureBeyondViewport");
    return request;
}

namespace {

// A Pixbuf owns exactly one GObject reference, so a borrowed pointer needs a g_object_ref before
// it is wrapped.
struct Unref {
    void operator()(gpointer p) const {
        if (p) g_object_unref(p);
    }
};
using Pixbuf = std::unique_ptr<GdkPixbuf, Unref>;

// A clip left of the page starts at its left edge, as in Chromium (one above it does not).
double leftOf(const ScreenshotRequest::Rect& clip) { return std::max(0.0, std::round(clip.x)); }

Pixbuf decodePNG(const std::string& png) {
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
    if (!loader) return nullptr;
    bool ok = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(png.data()), png.size(), nullptr);
    // The close stands first in the expression so that it also runs after a failed write: a loader
    // has to be closed before its last reference goes.
    ok = gdk_pixbuf_loader_close(loader, nullptr) && ok;
    GdkPixbuf* pixbuf = ok ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
    // The loader owns the pixbuf. This extra reference keeps it alive past the unref below and is
    // the one the returned Pixbuf takes over.
    if (pixbuf) g_object_ref(pixbuf);
    g_object_unref(loader);
    return Pixbuf(pixbuf);
}

// gdk-pixbuf has no WebP saver; libwebp encodes the RGBA rows as they are.
std::optional<std::string> encodeWebP(GdkPixbuf* image, int quality, std::string& error) {
    // Both branches yield a reference for rgba to drop: a second one on the same image, or a new
    // copy whose pixels are opaque.
    Pixbuf rgba(gdk_pixbuf_get_has_alpha(image) ? GDK_PIXBUF(g_object_ref(image)) : gdk_pixbuf_add_alpha(image, FALSE, 0, 0, 0));
    if (!rgba) return std::nullopt;
    uint8_t* out = nullptr;
    size_t size = WebPEncodeRGBA(gdk_pixbuf_read_pixels(rgba.get()), gdk_pixbuf_get_width(rgba.get()),
                                 gdk_pixbuf_get_height(rgba.get()), gdk_pixbuf_get_rowstride(rgba.get()),
                                 static_cast<float>(std::clamp(quality, 0, 100)), &out);
    if (size == 0) {
        error = "encoding failed: the WebP encoder refused the image";
        return std::nullopt;
    }
    // The encoder allocated the buffer, so it is copied into the string and then given back with
    // WebPFree.
    std::string bytes(reinterpret_cast<const char*>(out), size);
    WebPFree(out);
    return bytes;
}

}  // namespace

std::optional<std::string> encodeScreenshot(const std::string& png, const ScreenshotRequest& request, std::string& error) {
    // Set up front so that the bare nullopt returns below carry a text. It stays set on success
    // too, so callers must go by the optional; captureScreenshot clears it.
    error = "snapshot failed";
    Pixbuf image = decodePNG(png);
    if (!image) return std::nullopt;
    int width = gdk_pixbuf_get_width(image.get()), height = gdk_pixbuf_get_height(image.get());
    if (request.clip) {
        // Snapshot pixels per CSS pixel.
        double factor = request.deviceScale > 0            ? request.deviceScale
                        : request.viewportWidth > 0 ? width / request.viewportWidth
                                                    : 1.0;
        const auto& c = *request.clip;
        // The scroll position is the snapshot's origin in the document. A clip at x 10 with
        // scrollX 100 and factor 2 gives left = -180: the clip starts 180 pixels before the
        // snapshot does.
        int left = static_cast<int>(std::lround((leftOf(c) - request.scrollX) * factor));
        int top = static_cast<int>(std::lround((std::round(c.y) - request.scrollY) * factor));
        // Rounded to CSS pixels first, then to snapshot pixels: 10.4 at factor 1.5 becomes 10,
        // then 15, where a single rounding would give 16. The minimum of 1 keeps a small factor
        // from making an empty image.
        int w = std::max(1, static_cast<int>(std::lround(std::round(c.width) * factor)));
        int h = std::max(1, static_cast<int>(std::lround(std::round(c.height) * factor)));
        // What the clip holds of the snapshot goes onto the ground; the rest of it stays ground,
        // as the page beyond the document (or beyond the view) is in a browser's capture.
        Pixbuf part(gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, w, h));
        if (!part) return std::nullopt;
        const Color& g = request.ground;
        // Clamped before scaling, so that a value outside 0 to 1 cannot spill into the
        // neighbouring byte of the packed colour.
        auto channel = [](double v) { return static_cast<guint32>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
        gdk_pixbuf_fill(part.get(), channel(g.red) << 24 | channel(g.green) << 16 | channel(g.blue) << 8 | channel(g.alpha));
        // The argument is evaluated before reset drops the old image, so it can still be read
        // here; the scaling below relies on the same.
        if (!gdk_pixbuf_get_has_alpha(image.get())) image.reset(gdk_pixbuf_add_alpha(image.get(), FALSE, 0, 0, 0));
        if (!image) return std::nullopt;
        // The overlap of clip and snapshot, in snapshot pixels. With left -180, w 400 and a
        // snapshot 800 wide it runs from 0 to 220 and lands at x 180 of the part. With no overlap
        // the copy is skipped and the part is all ground.
        int fromX = std::max(0, left), fromY = std::max(0, top);
        int toX = std::min(width, left + w), toY = std::min(height, top + h);
        if (fromX < toX && fromY < toY)
            gdk_pixbuf_copy_area(image.get(), fromX, fromY, toX - fromX, toY - fromY, part.get(), fromX - left, fromY - top);
        image = std::move(part);
        width = w;
        height = h;
    }
    if (request.scale != 1) {
        int w = std::max(1, static_cast<int>(std::lround(width * request.scale)));
        int h = std::max(1, static_cast<int>(std::lround(height * request.scale)));
        image.reset(gdk_pixbuf_scale_simple(image.get(), w, h, GDK_INTERP_BILINEAR));
        if (!image) return std::nullopt;
    }
    if (request.format == "jpeg" && gdk_pixbuf_get_has_alpha(image.get())) {
        // JPEG has no alpha: flatten onto white, as a browser's screenshot of a page does.
        int w = gdk_pixbuf_get_width(image.get()), h = gdk_pixbuf_get_height(image.get());
        Pixbuf opaque(gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, w, h));
        if (!opaque) return std::nullopt;
        const guchar* from = gdk_pixbuf_read_pixels(image.get());
        guchar* to = gdk_pixbuf_get_pixels(opaque.get());
        // Rows may be padded, so each image is stepped through by its own stride and not by width
        // times bytes per pixel.
        int fromStride = gdk_pixbuf_get_rowstride(image.get()), toStride = gdk_pixbuf_get_rowstride(opaque.get());
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const guchar* p = from + y * fromStride + x * 4;
                guchar* q = to + y * toStride + x * 3;
                // Blends over white, with 127 added to round to nearest: a channel of 100 at alpha
                // 128 gives (12800 + 32385 + 127) / 255 = 177. Alpha 255 keeps the channel, alpha
                // 0 gives 255.
                for (int i = 0; i < 3; ++i) q[i] = static_cast<guchar>((p[i] * p[3] + 255 * (255 - p[3]) + 127) / 255);
            }
        image = std::move(opaque);
    }
    if (request.format == "webp") return encodeWebP(image.get(), request.quality, error);
    gchar* buffer = nullptr;
    gsize size = 0;
    GError* failure = nullptr;
    bool ok;
    if (request.format == "jpeg") {
        std::string quality = std::to_string(std::clamp(request.quality, 0, 100));
        ok = gdk_pixbuf_save_to_buffer(image.get(), &buffer, &size, "jpeg", &failure, "quality", quality.c_str(), nullptr);
    } else {
        ok = gdk_pixbuf_save_to_buffer(image.get(), &buffer, &size, "png", &failure, nullptr);
    }
    if (!ok) {
        if (failure) {
            error = std::string("encoding failed: ") + failure->message;
            g_error_free(failure);
        }
        return std::nullopt;
    }
    std::string out(buffer, size);
    g_free(buffer);
    return out;
}

// A capture that stays in view is taken from what is on screen, even when it may reach beyond:
// the same pixels, without rendering the whole document.
void captureScreenshot(WebView& web, ScreenshotRequest request, ScreenshotDone done) {
    // Stays false without a clip, so a capture beyond the viewport with no clip renders the whole
    // document.
    bool inView = false;
    if (request.clip) {
        const auto& c = *request.clip;
        inView = leftOf(c) >= request.scrollX && std::round(c.y) >= request.scrollY &&
                 leftOf(c) + std::round(c.width) <= request.scrollX + request.viewportWidth &&
                 std::round(c.y) + std::round(c.height) <= request.scrollY + request.viewportHeight;
    }
    bool wholeDocument = request.beyondViewport && !inView;
    // The whole document's snapshot starts at the document's origin. This has to come before the
    // lambda copies the request, or the clip would be shifted by the scroll position.
    if (wholeDocument) request.scrollX = request.scrollY = 0;
    auto encode = [request, done = std::move(done)](std::optional<std::string> png) {
        static const char kSignature[] = "\x89PNG\r\n\x1a\n";
        // Data shorter than the signature compares unequal as well, so an empty or cut-off
        // snapshot ends here.
        if (!png || png->compare(0, 8, kSignature, 8) != 0) return done(std::nullopt, "snapshot failed");
        // The engine's own PNG when nothing is to be changed.
        if (request.format == "png" && !request.clip) return done(std::move(png), "");
        std::string error;
        auto image = encodeScreenshot(*png, request, error);
        if (image) error.clear();
        done(std::move(image), error);
    };
    if (wholeDocument) web.snapshotDocumentPNG(std::move(encode));
    else web.snapshotPNG(std::move(encode));
}

}  // namespace quorvane
