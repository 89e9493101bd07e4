// quorvane-preview INPUT OUTPUT.png: the preview reply for a file manager's
// previewer. OUTPUT gets the embedded PNG; standard output one JSON line with
// the content size, content type and title.

#include <gio/gio.h>

#include <cstdio>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "quicklook/Limits.h"
#include "quicklook/LocalPath.h"
#include "quicklook/OutputFile.h"
#include "quicklook/preview/PreviewProvider.h"

namespace {

// Pixel sizes are whole numbers; written as such.
nlohmann::json whole(double value) {
    if (value == static_cast<double>(static_cast<long long>(value)))
        return static_cast<long long>(value);
    return value;
}

}  // namespace

int main(int argc, char** argv) {
    // Before anything else reads or maps a byte of what the desktop hands over.
    if (!QuickLookLimits::apply("quorvane-preview"))
        return 1;
    if (argc != 3) {
        std::fprintf(stderr, "usage: quorvane-preview INPUT OUTPUT.png\n");
        return 2;
    }
    const auto input = QuickLookOutput::localPath(argv[1]);
    const auto output = QuickLookOutput::localPath(argv[2]);
    if (!input || !output) {
        std::fprintf(stderr, "quorvane-preview: INPUT and OUTPUT must be local files\n");
        return 2;
    }

    if (!QuickLookLimits::admits("quorvane-preview", *input))
        return 1;

    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    int status = 1;
    PreviewProvider().providePreview(PreviewRequest{*input}, [&](PreviewResult result) {
        g_main_loop_quit(loop);
        if (auto* error = std::get_if<QuickLookError>(&result)) {
            std::fprintf(stderr, "quorvane-preview: %s error %d\n", error->domain.data(), error->code);
            return;
        }
        const auto& reply = std::get<PreviewReply>(result);
        if (!QuickLookOutput::write(*output, reply.data)) {
            std::fprintf(stderr, "quorvane-preview: cannot write %s\n", output->c_str());
            return;
        }
        const nlohmann::json line = {
            {"contentSize", {{"width", whole(reply.contentSize.width)}, {"height", whole(reply.contentSize.height)}}},
            {"contentType", reply.contentType},
            {"title", reply.title},
        };
        // File names need not be UTF-8; the line must still be JSON.
        std::printf("%s\n", line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace).c_str());
        status = 0;
    });
    g_main_loop_run(loop);
    g_main_loop_unref(loop);
    return status;
}
