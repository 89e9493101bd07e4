#pragma once
#include <string>

#include <gdk-pixbuf/gdk-pixbuf.h>

namespace quorvane {

// `image` as PNG bytes, as the engine's snapshots come; the image is taken (unreferenced).
inline std::string pngOf(GdkPixbuf* image) {
    gchar* buffer = nullptr;
    gsize size = 0;
    gdk_pixbuf_save_to_buffer(image, &buffer, &size, "png", nullptr, nullptr);
    g_object_unref(image);
    std::string out(buffer, size);
    g_free(buffer);
    return out;
}

}  // namespace quorvane
