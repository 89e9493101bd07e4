#pragma once
#include <optional>
#include <string>

#include "platform/Json.h"

namespace quorvane {

// What a client asked of a screenshot. The clip is in CSS pixels of the document; the view's
// scroll position and width place it in the snapshot of the visible area.
struct ScreenshotRequest {
    struct Rect {
        double x = 0, y = 0, width = 0, height = 0;
    };
    std::string format = "png";  // "png" or "jpeg"
    int quality = 80;            // jpeg only, 0 to 100
    std::optional<Rect> clip;
    double scale = 1;
    double scrollX = 0, scrollY = 0, viewportWidth = 0;
};

// A capture's format, quality and clip as a client asks for them; none with `error` said.
std::optional<ScreenshotRequest> screenshotRequestFrom(const Json& params, std::string& error);

// The snapshot's PNG cut to the clip, scaled and encoded as asked; none with `error` said.
std::optional<std::string> encodeScreenshot(const std::string& png, const ScreenshotRequest& request, std::string& error);

}  // namespace quorvane
