#pragma once
#include <string>

#include <glib.h>

namespace quorvane::testing {

// The bytes a Base64 text stands for.
inline std::string decodeBase64(const std::string& text) {
    gsize length = 0;
    guchar* bytes = g_base64_decode(text.c_str(), &length);
    std::string out(reinterpret_cast<char*>(bytes), length);
    g_free(bytes);
    return out;
}

}  // namespace quorvane::testing
