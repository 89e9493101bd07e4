#pragma once

// Answers a file thumbnail request: the embedded PNG decoded for the asked
// size and scale, and a drawing that fills the reply's context with it.

#include <cairo.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "quicklook/QuickLookError.h"

struct ThumbnailSize {
    double width = 0;
    double height = 0;
};

struct ThumbnailRequest {
    std::filesystem::path fileURL;
    ThumbnailSize maximumSize;
    double scale = 1;
};

struct SurfaceDestroy {
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDestroy>;

struct ThumbnailReply {
    ThumbnailSize contextSize;
    int maxPixel = 0;  // the decode size the reply was made with
    std::function<bool(cairo_t*)> drawingBlock;

    // The desktop's side of the exchange: a bitmap context of contextSize at
    // `scale`, handed to the drawing block. Nothing when either fails.
    Surface render(double scale) const;
};

class ThumbnailProvider {
public:
    using Handler = std::function<void(std::optional<ThumbnailReply>, std::optional<QuickLookError>)>;

    // Calls `handler` exactly once, before returning.
    void provideThumbnail(const ThumbnailRequest& request, const Handler& handler);

    static int maxPixelFor(const ThumbnailRequest& request);
};
