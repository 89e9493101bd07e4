#pragma once
#include <glib.h>

#include <string>

namespace quorvane {

// `title` with an access key (an underscore before it): its first letter that no earlier title of
// the same menu or dialog took, noted in `taken`. Underscores of the title itself stay as they are.
inline std::string withMnemonic(const std::string& title, std::string& taken) {
    std::string out;
    bool marked = false;
    for (char c : title) {
        if (c == '_') {
            out += "__";
            continue;
        }
        char lower = char(g_ascii_tolower(c));
        if (!marked && g_ascii_isalpha(c) && taken.find(lower) == std::string::npos) {
            out += '_';
            taken += lower;
            marked = true;
        }
        out += c;
    }
    return out;
}

}  // namespace quorvane
