#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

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

std::uint32_t bigEndian32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

// The orientation tag of IFD0 in an eXIf chunk's TIFF data, or 0.
int tiffOrientation(std::span<const std::uint8_t> tiff) {
    if (tiff.size() < 8)
        return 0;
    const bool little = tiff[0] == 'I' && tiff[1] == 'I' && tiff[2] == 42 && tiff[3] == 0;
    const bool big = tiff[0] == 'M' && tiff[1] == 'M' && tiff[2] == 0 && tiff[3] == 42;
    if (!little && !big)
        return 0;
    auto read = [&](std::size_t at, int bytes) {
        std::uint32_t value = 0;
        for (int i = 0; i < bytes; ++i)
            value |= std::uint32_t{tiff[at + (little ? i : bytes - 1 - i)]} << (8 * i);
        return value;
    };
    const std::size_t ifd = read(4, 4);
    if (ifd > tiff.size() - 2)
        return 0;
    const std::size_t entries = read(ifd, 2);
    for (std::size_t i = 0; i < entries; ++i) {
        const std::size_t entry = ifd + 2 + 12 * i;
        if (entry > tiff.size() - 12)
            return 0;
        constexpr std::uint32_t orientationTag = 0x0112, shortType = 3;
        if (read(entry, 2) == orientationTag && read(entry + 2, 2) == shortType && read(entry + 4, 4) == 1) {
            const std::uint32_t value = read(entry + 8, 2);
            return value >= 1 && value <= 8 ? static_cast<int>(value) : 0;
        }
    }
    return 0;
}

// The PNG loader does not read eXIf, so its orientation is found here.
int pngOrientation(std::span<const std::uint8_t> png) {
    std::size_t at = 8;  // past the signature
    while (png.size() >= 12 && at <= png.size() - 12) {
        const std::uint32_t length = bigEndian32(&png[at]);
        if (length > png.size() - 12 - at)
            return 0;
        const std::uint8_t* type = &png[at + 4];
        if (std::memcmp(type, "eXIf", 4) == 0)
            return tiffOrientation(png.subspan(at + 8, length));
        if (std::memcmp(type, "IEND", 4) == 0)
            return 0;
        at += 12 + std::size_t{length};
    }
    return 0;
}

}  // namespace

Bitmap image(std::span<const std::uint8_t> data, int maxPixel) {
    if (data.empty() || maxPixel < 1)
        return {};
    // The member is declared PNG; no other decoder is exposed to outside files.
    std::unique_ptr<GdkPixbufLoader, LoaderUnref> loader(gdk_pixbuf_loader_new_with_type("png", nullptr));
    if (!loader)
        return {};
    Sizing sizing{maxPixel};
    g_signal_connect(loader.get(), "size-prepared", G_CALLBACK(onSizePrepared), &sizing);

    const bool written = gdk_pixbuf_loader_write(loader.get(), data.data(), data.size(), nullptr);
    const bool closed = gdk_pixbuf_loader_close(loader.get(), nullptr);
    if (!written || !closed || sizing.refused)
        return {};
    GdkPixbuf* decoded = gdk_pixbuf_loader_get_pixbuf(loader.get());
    if (decoded == nullptr)
        return {};
    if (gdk_pixbuf_get_option(decoded, "orientation") == nullptr) {
        if (const int orientation = pngOrientation(data))
            gdk_pixbuf_set_option(decoded, "orientation", std::to_string(orientation).c_str());
    }
    return Bitmap(gdk_pixbuf_apply_embedded_orientation(decoded));
}

}  // namespace QuorvaneThumb
