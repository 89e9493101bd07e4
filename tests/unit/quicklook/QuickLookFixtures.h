#pragma once

// Documents and PNGs made on the spot for the thumbnail tests.

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib.h>
#include <glib/gstdio.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "fakes/TempDir.h"
#include "quicklook/thumb/QuorvaneThumb.h"

namespace quicklook_fixtures {

using QuorvaneThumb::Bytes;

// A PNG whose left half is red and right half blue, so scaling, stretching
// and turning can all be seen in its pixels.
inline Bytes makePng(int width, int height) {
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, width, height);
    gdk_pixbuf_fill(pixbuf, 0xff0000ff);
    if (width > 1) {
        GdkPixbuf* right = gdk_pixbuf_new_subpixbuf(pixbuf, width / 2, 0, width - width / 2, height);
        gdk_pixbuf_fill(right, 0x0000ffff);
        g_object_unref(right);
    }
    gchar* buffer = nullptr;
    gsize size = 0;
    gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "png", nullptr, "compression", "1", nullptr);
    g_object_unref(pixbuf);
    Bytes bytes(buffer, buffer + size);
    g_free(buffer);
    return bytes;
}

inline std::uint32_t crc32(const std::uint8_t* p, std::size_t n) {
    std::uint32_t crc = 0xffffffffu;
    for (std::size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// The PNG with an eXIf chunk after its header that carries `orientation`.
inline Bytes withOrientation(const Bytes& png, int orientation, bool bigEndian = false) {
    Bytes tiff = bigEndian ? Bytes{'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1, 0x01, 0x12, 0, 3, 0, 0, 0, 1,
                                   0, static_cast<std::uint8_t>(orientation), 0, 0, 0, 0, 0, 0}
                           : Bytes{'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0,
                                   static_cast<std::uint8_t>(orientation), 0, 0, 0, 0, 0, 0, 0};
    Bytes chunk = {0, 0, 0, static_cast<std::uint8_t>(tiff.size()), 'e', 'X', 'I', 'f'};
    chunk.insert(chunk.end(), tiff.begin(), tiff.end());
    const std::uint32_t crc = crc32(chunk.data() + 4, chunk.size() - 4);
    for (int shift = 24; shift >= 0; shift -= 8)
        chunk.push_back(static_cast<std::uint8_t>(crc >> shift));
    Bytes out(png.begin(), png.begin() + 33);  // signature and IHDR
    out.insert(out.end(), chunk.begin(), chunk.end());
    out.insert(out.end(), png.begin() + 33, png.end());
    return out;
}

inline std::string base64(const Bytes& bytes) {
    gchar* text = g_base64_encode(bytes.data(), bytes.size());
    std::string result(text);
    g_free(text);
    return result;
}

inline std::string asText(const Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

inline Bytes asBytes(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

inline std::span<const std::uint8_t> view(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// A root object with a thumb member holding `png`, after `before` members.
inline std::string documentWith(const Bytes& png, std::string_view before = "") {
    std::string doc = "{";
    doc += before;
    if (!before.empty())
        doc += ",";
    doc += "\"thumb\":\"data:image/png;base64," + base64(png) + "\"}";
    return doc;
}

using quorvane::fakes::TempDir;

// The colour of one pixel of a straight-alpha RGBA pixbuf, as 0xRRGGBBAA.
inline std::uint32_t pixelAt(GdkPixbuf* pixbuf, int x, int y) {
    const guint8* p = gdk_pixbuf_read_pixels(pixbuf) + y * gdk_pixbuf_get_rowstride(pixbuf) +
                      x * gdk_pixbuf_get_n_channels(pixbuf);
    const std::uint32_t alpha = gdk_pixbuf_get_has_alpha(pixbuf) ? p[3] : 255;
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | alpha;
}

}  // namespace quicklook_fixtures
