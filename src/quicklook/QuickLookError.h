#pragma once

// The one failure both providers report; the desktop then shows its generic
// icon or preview instead.

#include <string_view>

struct QuickLookError {
    static constexpr std::string_view domain = "korrin.quorvane";
    static constexpr int code = 1;
};
