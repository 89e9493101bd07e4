#pragma once

// Documents and PNGs made on the spot for the thumbnail tests.

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <sys/mman.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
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

// One whole chunk: length, type, data and a correct CRC.
inline Bytes chunk(std::string_view type, const Bytes& data) {
    const auto length = static_cast<std::uint32_t>(data.size());
    Bytes out;
    out.reserve(12 + data.size());
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(length >> shift));
    for (char c : type)
        out.push_back(static_cast<std::uint8_t>(c));
    out.insert(out.end(), data.begin(), data.end());
    const std::uint32_t crc = crc32(out.data() + 4, out.size() - 4);
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(crc >> shift));
    return out;
}

// The PNG with `extra` (whole chunks) placed right after its IHDR.
inline Bytes afterHeader(const Bytes& png, const Bytes& extra) {
    Bytes out(png.begin(), png.begin() + 33);  // signature and IHDR
    out.insert(out.end(), extra.begin(), extra.end());
    out.insert(out.end(), png.begin() + 33, png.end());
    return out;
}

inline Bytes zlibOf(const Bytes& data) {
    uLongf size = compressBound(data.size());
    Bytes out(size);
    compress2(out.data(), &size, data.data(), data.size(), 9);
    out.resize(size);
    return out;
}

// The PNG with an eXIf chunk after its header that carries `orientation`.
inline Bytes withOrientation(const Bytes& png, int orientation, bool bigEndian = false) {
    Bytes tiff = bigEndian ? Bytes{'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1, 0x01, 0x12, 0, 3, 0, 0, 0, 1,
                                   0, static_cast<std::uint8_t>(orientation), 0, 0, 0, 0, 0, 0}
                           : Bytes{'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0,
                                   static_cast<std::uint8_t>(orientation), 0, 0, 0, 0, 0, 0, 0};
    return afterHeader(png, chunk("eXIf", tiff));
}

// The same PNG with its image data cut to `keep` bytes, every chunk still
// whole and its CRC right: only the picture is short.
inline Bytes withImageDataCut(const Bytes& png, std::size_t keep) {
    Bytes out(png.begin(), png.begin() + 8);
    Bytes idat;
    std::size_t at = 8;
    while (at + 12 <= png.size()) {
        const std::size_t length = std::size_t{png[at]} << 24 | std::size_t{png[at + 1]} << 16 |
                                   std::size_t{png[at + 2]} << 8 | png[at + 3];
        const std::string type(png.begin() + at + 4, png.begin() + at + 8);
        const Bytes data(png.begin() + at + 8, png.begin() + at + 8 + length);
        if (type == "IDAT") {
            idat.insert(idat.end(), data.begin(), data.end());
        } else {
            if (type == "IEND") {
                idat.resize(std::min(keep, idat.size()));
                const Bytes cut = chunk("IDAT", idat);
                out.insert(out.end(), cut.begin(), cut.end());
            }
            const Bytes whole = chunk(type, data);
            out.insert(out.end(), whole.begin(), whole.end());
        }
        at += 12 + length;
    }
    return out;
}

// Bytes placed so that they end where readable memory ends: a read past the
// last one faults at once instead of passing unseen.
class EdgeBytes {
public:
    explicit EdgeBytes(const Bytes& bytes) {
        const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        pages_ = (bytes.size() + page - 1) / page * page + page;
        base_ = static_cast<std::uint8_t*>(mmap(nullptr, pages_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        mprotect(base_ + pages_ - page, page, PROT_NONE);
        data_ = base_ + pages_ - page - bytes.size();
        std::copy(bytes.begin(), bytes.end(), data_);
        size_ = bytes.size();
    }
    ~EdgeBytes() { munmap(base_, pages_); }
    EdgeBytes(const EdgeBytes&) = delete;
    EdgeBytes& operator=(const EdgeBytes&) = delete;
    std::span<const std::uint8_t> span() const { return {data_, size_}; }

private:
    std::uint8_t* base_ = nullptr;
    std::uint8_t* data_ = nullptr;
    std::size_t pages_ = 0;
    std::size_t size_ = 0;
};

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
