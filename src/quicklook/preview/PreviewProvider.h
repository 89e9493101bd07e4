#pragma once

// Answers a preview request with the document's embedded PNG: the image's own
// size capped at 2048 on its longer side, and the full PNG as the data.

#include <filesystem>
#include <functional>
#include <string>
#include <variant>

#include "quicklook/QuickLookError.h"
#include "quicklook/thumb/QuorvaneThumb.h"

struct PreviewSize {
    double width = 0;
    double height = 0;
};

struct PreviewRequest {
    std::filesystem::path fileURL;
};

struct PreviewReply {
    std::string contentType;
    PreviewSize contentSize;
    std::string title;
    QuorvaneThumb::Bytes data;
};

using PreviewResult = std::variant<PreviewReply, QuickLookError>;

class PreviewProvider {
public:
    static constexpr int maxPixel = 2048;

    // Works on a pool thread and calls `done` once, later, on the calling
    // thread's default main context.
    void providePreview(const PreviewRequest& request, std::function<void(PreviewResult)> done);

    // The same answer, computed on the caller's thread.
    static PreviewResult preview(const PreviewRequest& request);
};
