/*
 * Turns a file's embedded PNG into a thumbnail reply that is drawn later, on demand.
 * provideThumbnail chooses a decode size, trims and decodes the PNG, and passes on a reply whose
 * drawing block keeps the bitmap alive. render then makes an ARGB surface and runs that block,
 * which converts the bitmap and stretches it over the clip area. Failures travel as an empty
 * Surface, a false result or a QuickLookError.
 */
#include "quicklook/thumbnail/ThumbnailProvider.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <climits>
#include <cmath>

#include "quicklook/thumb/PngChunks.h"
#include "quicklook/thumb/QuorvaneThumb.h"

namespace {

constexpr int smallestDecode = 64;

// cairo wants premultiplied native-endian ARGB; the pixbuf is straight RGB(A).
Surface surfaceOf(GdkPixbuf* pixbuf) {
    const int width = gdk_pixbuf_get_width(pixbuf);
    const int height = gdk_pixbuf_get_height(pixbuf);
    const int channels = gdk_pixbuf_get_n_channels(pixbuf);
    const bool alpha = gdk_pixbuf_get_has_alpha(pixbuf);
    // The pixel loop reads one byte per sample in RGB order, and in[3] when there is alpha, so
    // other layouts are refused before a surface is made.
    if (gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 || gdk_pixbuf_get_colorspace(pixbuf) != GDK_COLORSPACE_RGB ||
        channels < (alpha ? 4 : 3))
        return {};
    Surface surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
        return {};
    // Cairo requires a flush before its pixels are touched directly and mark_dirty afterwards;
    // without them it may work from stale contents.
    cairo_surface_flush(surface.get());
    const guint8* source = gdk_pixbuf_read_pixels(pixbuf);
    const int sourceStride = gdk_pixbuf_get_rowstride(pixbuf);
    unsigned char* target = cairo_image_surface_get_data(surface.get());
    const int targetStride = cairo_image_surface_get_stride(surface.get());
    for (int y = 0; y < height; ++y) {
        const guint8* in = source + static_cast<std::size_t>(y) * sourceStride;
        auto* out = reinterpret_cast<std::uint32_t*>(target + static_cast<std::size_t>(y) * targetStride);
        for (int x = 0; x < width; ++x, in += channels) {
            const std::uint32_t a = alpha ? in[3] : 255;
            // Adding 127 rounds to the nearest value: c = 200 with a = 128 gives 25727 / 255 =
            // 100. With a = 255, c comes back unchanged.
            auto premultiply = [a](std::uint32_t c) { return (c * a + 127) / 255; };
            out[x] = a << 24 | premultiply(in[0]) << 16 | premultiply(in[1]) << 8 | premultiply(in[2]);
        }
    }
    cairo_surface_mark_dirty(surface.get());
    return surface;
}

bool drawStretched(cairo_t* cr, GdkPixbuf* bitmap) {
    Surface source = surfaceOf(bitmap);
    if (!source)
        return false;
    // Clip extents are in user units, so a 256 pixel surface drawn at factor 2 reports 128 here.
    // An empty or unbounded clip gives no usable box, and the target's own size is used instead.
    double x1, y1, x2, y2;
    cairo_clip_extents(cr, &x1, &y1, &x2, &y2);
    const bool empty = !(x2 > x1) || !(y2 > y1);
    const bool infinite = std::isinf(x1) || std::isinf(y1) || std::isinf(x2) || std::isinf(y2);
    if (empty || infinite) {
        cairo_surface_t* target = cairo_get_target(cr);
        x1 = 0;
        y1 = 0;
        x2 = cairo_image_surface_get_width(target);
        y2 = cairo_image_surface_get_height(target);
    }
    const double width = gdk_pixbuf_get_width(bitmap);
    const double height = gdk_pixbuf_get_height(bitmap);
    cairo_save(cr);
    cairo_translate(cr, x1, y1);
    // The axes scale independently, so the bitmap's proportions survive only if the box has them;
    // provideThumbnail sizes the context that way.
    cairo_scale(cr, (x2 - x1) / width, (y2 - y1) / height);
    cairo_set_source_surface(cr, source.get(), 0, 0);
    cairo_pattern_t* pattern = cairo_get_source(cr);
    cairo_pattern_set_filter(pattern, CAIRO_FILTER_BEST);
    // Padding, not repeating, so the stretched edges stay opaque.
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    cairo_rectangle(cr, 0, 0, width, height);
    cairo_fill(cr);
    cairo_restore(cr);
    return cairo_status(cr) == CAIRO_STATUS_SUCCESS;
}

}  // namespace

// Scales below 1 count as 1. Sizes are rounded up, so 100.4 units become 101 pixels and the last
// partial pixel is kept. The negated range test also turns away NaN, and the INT_MAX bound keeps
// the casts to int defined.
Surface ThumbnailReply::render(double scale) const {
    const double factor = scale > 1 ? scale : 1;
    const double width = std::ceil(contextSize.width * factor);
    const double height = std::ceil(contextSize.height * factor);
    if (!(width >= 1 && height >= 1 && width <= INT_MAX && height <= INT_MAX) || !drawingBlock)
        return {};
    Surface surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(width), static_cast<int>(height)));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
        return {};
    cairo_t* cr = cairo_create(surface.get());
    cairo_scale(cr, factor, factor);
    const bool drawn = drawingBlock(cr);
    // The context is released before the result is checked, so a failed drawing frees it too.
    cairo_destroy(cr);
    if (!drawn)
        return {};
    cairo_surface_flush(surface.get());
    return surface;
}

// The longer side in pixels, cut to a whole number and held between smallestDecode and INT_MAX:
// 128 x 96 at scale 2 gives 256, and 32 x 32 at scale 1 gives 64. The negated comparison sends a
// NaN side to the minimum.
int ThumbnailProvider::maxPixelFor(const ThumbnailRequest& request) {
    const double scale = request.scale > 1 ? request.scale : 1;
    const double side = std::max(request.maximumSize.width, request.maximumSize.height) * scale;
    if (!(side >= smallestDecode))
        return smallestDecode;
    if (side >= static_cast<double>(INT_MAX))
        return INT_MAX;
    return static_cast<int>(side);
}

void ThumbnailProvider::provideThumbnail(const ThumbnailRequest& request, const Handler& handler) {
    const int maxPixel = maxPixelFor(request);
    auto bytes = QuorvaneThumb::png(request.fileURL);
    // Only the picture is drawn, so nothing else of the PNG is held while it is decoded.
    if (bytes)
        QuorvaneThumb::keepOnlyDecodedChunks(*bytes);
    QuorvaneThumb::Bitmap decoded = bytes ? QuorvaneThumb::image(*bytes, maxPixel) : QuorvaneThumb::Bitmap{};
    if (!decoded) {
        handler(std::nullopt, QuickLookError{});
        return;
    }
    // std::function needs a copyable callable, so ownership moves to a shared_ptr; copies of the
    // reply share one bitmap, and the last one gone unreferences it.
    std::shared_ptr<GdkPixbuf> bitmap(decoded.release(), QuorvaneThumb::PixbufUnref{});
    const double width = gdk_pixbuf_get_width(bitmap.get());
    const double height = gdk_pixbuf_get_height(bitmap.get());
    // May exceed 1: a small image is drawn enlarged to fill the allowed size.
    const double fit = std::min(request.maximumSize.width / width, request.maximumSize.height / height);

    ThumbnailReply reply;
    reply.maxPixel = maxPixel;
    // A 512 x 128 bitmap in 256 x 256 has fit 0.5 and becomes 256 x 64. The floor of 1 keeps very
    // thin pictures drawable: 1000 x 2 would otherwise be 0.512 high.
    reply.contextSize = {std::max(1.0, fit * width), std::max(1.0, fit * height)};
    reply.drawingBlock = [bitmap](cairo_t* cr) { return drawStretched(cr, bitmap.get()); };
    handler(std::move(reply), std::nullopt);
}
