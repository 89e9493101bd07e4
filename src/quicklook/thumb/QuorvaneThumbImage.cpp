#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "quicklook/thumb/ExifOrientation.h"
#include "quicklook/thumb/PngChunks.h"
#include "quicklook/thumb/QuorvaneThumb.h"

namespace QuorvaneThumb {

namespace {

struct LoaderUnref {
    void operator()(GdkPixbufLoader* loader) const { g_object_unref(loader); }
};

struct Sizing {
    int maxPixel;
    bool refused = false;
};

int scaledSide(int side, int longer, int limit) {
    const double exact = static_cast<double>(side) * limit / longer;
    return std::max(1, static_cast<int>(std::lround(exact)));
}

// The loader reports the header's size before it allocates any pixels; a zero
// size here stops it there, which is how an oversized image is refused unread.
void onSizePrepared(GdkPixbufLoader* loader, int width, int height, gpointer data) {
    auto* sizing = static_cast<Sizing*>(data);
    if (width < 1 || height < 1 || width > maxImageSide || height > maxImageSide) {
        sizing->refused = true;
        gdk_pixbuf_loader_set_size(loader, 0, 0);
        return;
    }
    const int longer = std::max(width, height);
    const int limit = std::min(sizing->maxPixel, longer);
    if (limit < longer)
        gdk_pixbuf_loader_set_size(loader, scaledSide(width, longer, limit), scaledSide(height, longer, limit));
}

}  // namespace

Bitmap image(std::span<const std::uint8_t> data, int maxPixel) {
    if (data.empty() || maxPixel < 1)
        return {};
    // Only a PNG whose every row is there is shown: a cut one would come out
    // with filler where its lower rows should be.
    const auto chunks = pngChunks(data);
    if (!chunks || !imageDataComplete(*chunks))
        return {};
    // The member is declared PNG; no other decoder is exposed to outside files.
    std::unique_ptr<GdkPixbufLoader, LoaderUnref> loader(gdk_pixbuf_loader_new_with_type("png", nullptr));
    if (!loader)
        return {};
    Sizing sizing{maxPixel};
    g_signal_connect(loader.get(), "size-prepared", G_CALLBACK(onSizePrepared), &sizing);

    bool written = true;
    for (auto part : chunks->decoderInput) {
        written = gdk_pixbuf_loader_write(loader.get(), part.data(), part.size(), nullptr);
        if (!written || sizing.refused)
            break;
    }
    const bool closed = gdk_pixbuf_loader_close(loader.get(), nullptr);
    if (!written || !closed || sizing.refused)
        return {};
    GdkPixbuf* decoded = gdk_pixbuf_loader_get_pixbuf(loader.get());
    if (decoded == nullptr)
        return {};
    // The chunks handed over carry no orientation; the eXIf one kept aside does.
    if (const int orientation = tiffOrientation(chunks->exif))
        gdk_pixbuf_set_option(decoded, "orientation", std::to_string(orientation).c_str());
    return Bitmap(gdk_pixbuf_apply_embedded_orientation(decoded));
}

}  // namespace QuorvaneThumb
