// quorvane-thumbnailer -s SIZE INPUT OUTPUT, as a freedesktop .thumbnailer
// entry runs it: a PNG of at most SIZE x SIZE at OUTPUT, or a failing exit and
// nothing at OUTPUT (no file, or the empty one the host made).

#include <gio/gio.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "quicklook/Limits.h"
#include "quicklook/LocalPath.h"
#include "quicklook/OutputFile.h"
#include "quicklook/thumbnail/ThumbnailProvider.h"

namespace {

constexpr int largestSize = 4096;  // the largest freedesktop size is 1024

// Digits only, so signs and spaces are refused. The five-character limit keeps the value at 99999
// or less, which cannot overflow an int; "00256" is 256, while "5000" fails the range test.
std::optional<int> parseSize(const char* text) {
    if (*text == '\0' || std::strlen(text) > 5)
        return std::nullopt;
    int value = 0;
    for (const char* c = text; *c; ++c) {
        if (*c < '0' || *c > '9')
            return std::nullopt;
        value = value * 10 + (*c - '0');
    }
    if (value < 1 || value > largestSize)
        return std::nullopt;
    return value;
}

// Collects cairo's PNG output in the string behind `closure`, so encoding has finished before the
// output file is touched.
cairo_status_t appendPng(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

}  // namespace

int main(int argc, char** argv) {
    // Before anything else reads or maps a byte of what the desktop hands over.
    if (!QuickLookLimits::apply("quorvane-thumbnailer"))
        return 1;
    if (argc != 5 || std::strcmp(argv[1], "-s") != 0) {
        std::fprintf(stderr, "usage: quorvane-thumbnailer -s SIZE INPUT OUTPUT\n");
        return 2;
    }
    const auto size = parseSize(argv[2]);
    const auto input = QuickLookOutput::localPath(argv[3]);
    const auto output = QuickLookOutput::localPath(argv[4]);
    if (!size || !input || !output) {
        std::fprintf(stderr, "quorvane-thumbnailer: SIZE must be 1 to %d, INPUT and OUTPUT local files\n", largestSize);
        return 2;
    }

    if (!QuickLookLimits::admits("quorvane-thumbnailer", *input))
        return 1;

    ThumbnailRequest request;
    request.fileURL = *input;
    request.maximumSize = {static_cast<double>(*size), static_cast<double>(*size)};
    request.scale = 1;

    std::optional<ThumbnailReply> answer;
    ThumbnailProvider().provideThumbnail(request, [&](std::optional<ThumbnailReply> reply, std::optional<QuickLookError>) {
        answer = std::move(reply);
    });
    if (!answer) {
        std::fprintf(stderr, "quorvane-thumbnailer: %s error %d\n", QuickLookError::domain.data(), QuickLookError::code);
        return 1;
    }
    Surface surface = answer->render(request.scale);
    std::string encoded;
    if (!surface || cairo_surface_write_to_png_stream(surface.get(), appendPng, &encoded) != CAIRO_STATUS_SUCCESS)
        return 1;
    const std::span bytes(reinterpret_cast<const std::uint8_t*>(encoded.data()), encoded.size());
    if (!QuickLookOutput::write(*output, bytes)) {
        std::fprintf(stderr, "quorvane-thumbnailer: cannot write %s\n", output->c_str());
        return 1;
    }
    return 0;
}
