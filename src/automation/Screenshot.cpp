#include "automation/Screenshot.h"
#include "automation/Params.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include <gdk-pixbuf/gdk-pixbuf.h>

namespace quorvane {

std::optional<ScreenshotRequest> screenshotRequestFrom(const Json& params, std::string& error) {
    ScreenshotRequest request;
    request.format = stringParam(params, "format", "png");
    if (request.format != "png" && request.format != "jpeg") {
        error = "Unsupported image format: " + request.format + " (png and jpeg are)";
        return std::nullopt;
    }
    if (auto quality = integerParam(params, "quality")) {
        if (*quality < 0 || *quality > 100) {
            error = "quality must be between 0 and 100";
            return std::nullopt;
        }
        request.quality = static_cast<int>(*quality);
    }
    auto clip = params.find("clip");
    if (clip != params.end() && clip->is_object()) {
        auto x = numberParam(*clip, "x"), y = numberParam(*clip, "y");
        auto w = numberParam(*clip, "width"), h = numberParam(*clip, "height");
        if (!x || !y || !w || !h || *w <= 0 || *h <= 0) {
            error = "clip needs x, y and a positive width and height";
            return std::nullopt;
        }
        request.clip = ScreenshotRequest::Rect{*x, *y, *w, *h};
        request.scale = numberParam(*clip, "scale").value_or(1.0);
        if (request.scale <= 0) {
            error = "clip scale must be positive";
            return std::nullopt;
        }
    }
    return request;
}

namespace {

struct Unref {
    void operator()(gpointer p) const {
        if (p) g_object_unref(p);
    }
};
using Pixbuf = std::unique_ptr<GdkPixbuf, Unref>;

Pixbuf decodePNG(const std::string& png) {
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
    if (!loader) return nullptr;
    bool ok = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(png.data()), png.size(), nullptr);
    ok = gdk_pixbuf_loader_close(loader, nullptr) && ok;
    GdkPixbuf* pixbuf = ok ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
    if (pixbuf) g_object_ref(pixbuf);
    g_object_unref(loader);
    return Pixbuf(pixbuf);
}

}  // namespace

std::optional<std::string> encodeScreenshot(const std::string& png, const ScreenshotRequest& request, std::string& error) {
    error = "snapshot failed";
    Pixbuf image = decodePNG(png);
    if (!image) return std::nullopt;
    int width = gdk_pixbuf_get_width(image.get()), height = gdk_pixbuf_get_height(image.get());
    if (request.clip) {
        // Snapshot pixels per CSS pixel.
        double factor = request.viewportWidth > 0 ? width / request.viewportWidth : 1.0;
        const auto& c = *request.clip;
        int left = static_cast<int>(std::floor((c.x - request.scrollX) * factor));
        int top = static_cast<int>(std::floor((c.y - request.scrollY) * factor));
        int right = static_cast<int>(std::ceil((c.x - request.scrollX + c.width) * factor));
        int bottom = static_cast<int>(std::ceil((c.y - request.scrollY + c.height) * factor));
        // Only what is in view can be captured: a clip that reaches past it is refused rather than
        // answered cut down (a pixel of rounding aside).
        if (left < -1 || top < -1 || right > width + 1 || bottom > height + 1) {
            error = "the clip reaches outside the visible area of the page, and only what is in view can be captured";
            return std::nullopt;
        }
        left = std::max(0, left), top = std::max(0, top), right = std::min(width, right), bottom = std::min(height, bottom);
        Pixbuf part(gdk_pixbuf_new_subpixbuf(image.get(), left, top, right - left, bottom - top));
        if (!part) return std::nullopt;
        image.reset(gdk_pixbuf_copy(part.get()));
        if (!image) return std::nullopt;
        width = right - left;
        height = bottom - top;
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
        int fromStride = gdk_pixbuf_get_rowstride(image.get()), toStride = gdk_pixbuf_get_rowstride(opaque.get());
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const guchar* p = from + y * fromStride + x * 4;
                guchar* q = to + y * toStride + x * 3;
                for (int i = 0; i < 3; ++i) q[i] = static_cast<guchar>((p[i] * p[3] + 255 * (255 - p[3]) + 127) / 255);
            }
        image = std::move(opaque);
    }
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

}  // namespace quorvane
