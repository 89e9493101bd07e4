// What the install test needs to look at, without tools a fresh machine may
// lack: a document to thumbnail, the desktop's content type of a file, and the
// size and colours of a PNG.
//
//   quicklook-e2e-probe document OUT WIDTH HEIGHT   (also writes OUT.png, the embedded PNG)
//   quicklook-e2e-probe content-type FILE           (prints the type, and "json" if it is JSON)
//   quicklook-e2e-probe png FILE [X Y]              (prints W H, then the left and right colours,
//                                                    or the colour at X Y)

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int document(const char* out, int width, int height) {
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, width, height);
    gdk_pixbuf_fill(pixbuf, 0xff0000ff);
    GdkPixbuf* right = gdk_pixbuf_new_subpixbuf(pixbuf, width / 2, 0, width - width / 2, height);
    gdk_pixbuf_fill(right, 0x0000ffff);
    g_object_unref(right);
    gchar* png = nullptr;
    gsize size = 0;
    if (!gdk_pixbuf_save_to_buffer(pixbuf, &png, &size, "png", nullptr, nullptr))
        return 1;
    g_object_unref(pixbuf);
    gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(png), size);
    // Escaped slashes and a nested decoy, as JSON writers and scenes produce them.
    std::string text = "{\"version\":1,\"scene\":{\"objects\":[{\"thumb\":\"decoy\",\"v\":[1,2,3]}]},"
                       "\"note\":\"\\\"thumb\\\": {\",\"thumb\": \"data:image/png;base64,";
    for (const char* c = encoded; *c; ++c) {
        if (*c == '/')
            text += '\\';
        text += *c;
    }
    text += "\"}\n";
    g_free(encoded);
    const std::string pngPath = std::string(out) + ".png";
    const bool ok = g_file_set_contents(out, text.data(), static_cast<gssize>(text.size()), nullptr) &&
                    g_file_set_contents(pngPath.c_str(), png, static_cast<gssize>(size), nullptr);
    g_free(png);
    return ok ? 0 : 1;
}

int contentType(const char* path) {
    GFile* file = g_file_new_for_path(path);
    GFileInfo* info = g_file_query_info(file, G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE, G_FILE_QUERY_INFO_NONE,
                                        nullptr, nullptr);
    g_object_unref(file);
    if (info == nullptr)
        return 1;
    const char* type = g_file_info_get_content_type(info);
    gchar* mime = g_content_type_get_mime_type(type);
    std::printf("%s%s\n", mime ? mime : type, g_content_type_is_a(type, "application/json") ? " json" : "");
    g_free(mime);
    g_object_unref(info);
    return 0;
}

unsigned colour(GdkPixbuf* pixbuf, int x, int y) {
    const guint8* p = gdk_pixbuf_read_pixels(pixbuf) + y * gdk_pixbuf_get_rowstride(pixbuf) +
                      x * gdk_pixbuf_get_n_channels(pixbuf);
    return unsigned{p[0]} << 24 | unsigned{p[1]} << 16 | unsigned{p[2]} << 8 |
           (gdk_pixbuf_get_has_alpha(pixbuf) ? p[3] : 255u);
}

int png(const char* path, int x = -1, int y = -1) {
    GdkPixbufFormat* format = gdk_pixbuf_get_file_info(path, nullptr, nullptr);
    gchar* name = format ? gdk_pixbuf_format_get_name(format) : nullptr;
    const bool isPng = name != nullptr && std::strcmp(name, "png") == 0;
    g_free(name);
    GdkPixbuf* pixbuf = isPng ? gdk_pixbuf_new_from_file(path, nullptr) : nullptr;
    if (pixbuf == nullptr)
        return 1;
    const int w = gdk_pixbuf_get_width(pixbuf);
    const int h = gdk_pixbuf_get_height(pixbuf);
    if (x >= 0 && y >= 0 && x < w && y < h)
        std::printf("%d %d %08x\n", w, h, colour(pixbuf, x, y));
    else
        std::printf("%d %d %08x %08x\n", w, h, colour(pixbuf, w / 8, h / 2), colour(pixbuf, w - 1 - w / 8, h / 2));
    g_object_unref(pixbuf);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[1], "document") == 0)
        return document(argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
    if (argc == 3 && std::strcmp(argv[1], "content-type") == 0)
        return contentType(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "png") == 0)
        return png(argv[2]);
    if (argc == 5 && std::strcmp(argv[1], "png") == 0)
        return png(argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
    std::fprintf(stderr, "usage: quicklook-e2e-probe document OUT W H | content-type FILE | png FILE\n");
    return 2;
}
