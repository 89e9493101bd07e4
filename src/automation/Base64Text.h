#pragma once
#include <string>
#include <string_view>

#include <glib.h>

namespace quorvane {

// Bytes in standard Base64, as the protocol carries screenshots, files, PDFs and stream chunks.
inline std::string base64(std::string_view bytes) {
    gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
    std::string out = encoded;
    g_free(encoded);
    return out;
}

}  // namespace quorvane
