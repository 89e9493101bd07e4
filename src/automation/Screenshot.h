#pragma once
#include <functional>
#include <optional>
#include <string>

#include "platform/Color.h"
#include "platform/Json.h"

namespace quorvane {

class WebView;

// What a client asked of a screenshot. The clip is in CSS pixels of the document; the snapshot's
// origin in the document (the view's scroll position, or 0 for the whole document) and its CSS
// width or device scale place it in the snapshot.
struct ScreenshotRequest {
    struct Rect {
        double x = 0, y = 0, width = 0, height = 0;
    };
    std::string format = "png";  // "png" or "jpeg"
    int quality = 80;            // jpeg only, 0 to 100
    std::optional<Rect> clip;
    double scale = 1;
    double scrollX = 0, scrollY = 0, viewportWidth = 0;
    // The page beyond the view may be captured too (Chromium's captureBeyondViewport).
    bool beyondViewport = false;
    double viewportHeight = 0;
    double deviceScale = 0;  // snapshot pixels per CSS pixel; 0: the snapshot's width over viewportWidth
    // What a clip shows where it reaches past the snapshot: a page's white, or the background a
    // client set.
    Color ground = {1, 1, 1, 1};
};

// A capture's format, quality and clip as a client asks for them; none with `error` said.
std::optional<ScreenshotRequest> screenshotRequestFrom(const Json& params, std::string& error);

// The snapshot's PNG cut to the clip, scaled and encoded as asked; none with `error` said.
std::optional<std::string> encodeScreenshot(const std::string& png, const ScreenshotRequest& request, std::string& error);

// Takes the snapshot the request needs (what is in view, or the whole document when the capture
// reaches beyond the view) and answers the image, or none with the error. `request` carries the
// view's scroll position, size and device scale.
using ScreenshotDone = std::function<void(std::optional<std::string> image, std::string error)>;
void captureScreenshot(WebView& web, ScreenshotRequest request, ScreenshotDone done);

}  // namespace quorvane
