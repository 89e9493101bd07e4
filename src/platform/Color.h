/*
 * A colour value that is compared and printed at 8 bits per channel, so tiny floating-point
 * differences between equal-looking colours don't matter.
 */
#pragma once
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>

namespace quorvane {

// An opaque-or-not sRGB colour, components 0...1.
struct Color {
    double red = 0, green = 0, blue = 0, alpha = 1;

    static Color rgb255(int r, int g, int b) { return {r / 255.0, g / 255.0, b / 255.0, 1.0}; }

    // hex() leaves alpha out, so it is compared separately, at the same 1/255 steps.
    bool operator==(const Color& other) const {
        return hex() == other.hex() && std::lround(alpha * 255) == std::lround(other.alpha * 255);
    }

    // "#rrggbb", each component rounded to the nearest of 0...255.
    std::string hex() const {
        // Clamped before scaling, so 1.2 gives ff; 0.5 becomes 127.5 and rounds to 128, or 80.
        auto c = [](double v) { return static_cast<int>(std::lround(std::fmin(1.0, std::fmax(0.0, v)) * 255.0)); };
        char buf[8];
        std::snprintf(buf, sizeof buf, "#%02x%02x%02x", c(red), c(green), c(blue));
        return buf;
    }
};

inline std::string colorString(const std::optional<Color>& color) { return color ? color->hex() : "?"; }

}  // namespace quorvane
