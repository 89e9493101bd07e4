#include "quicklook/preview/PreviewProvider.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>

#include "quicklook/thumb/PngChunks.h"

#include <memory>
#include <optional>

namespace {

struct PreviewJob {
    PreviewRequest request;
    std::function<void(PreviewResult)> done;
    std::optional<PreviewResult> result;
};

void runJob(GTask* task, gpointer, gpointer data, GCancellable*) {
    auto* job = static_cast<PreviewJob*>(data);
    job->result = PreviewProvider::preview(job->request);
    g_task_return_boolean(task, TRUE);
}

void finishJob(GObject*, GAsyncResult* result, gpointer data) {
    std::unique_ptr<PreviewJob> job(static_cast<PreviewJob*>(data));
    g_task_propagate_boolean(G_TASK(result), nullptr);
    job->done(std::move(*job->result));
}

}  // namespace

PreviewResult PreviewProvider::preview(const PreviewRequest& request) {
    // The picture is checked and measured from the chunks the decoder reads; the rest of the
    // PNG (text chunks up to the size limit) and the document's mapping are not held beside its
    // pixels. The whole PNG the reply hands over is read again afterwards, and must still be
    // the same picture.
    auto picture = QuorvaneThumb::png(request.fileURL);
    if (!picture)
        return QuickLookError{};
    const std::size_t whole = picture->size();
    QuorvaneThumb::keepOnlyDecodedChunks(*picture);
    PreviewReply reply;
    {
        auto bitmap = QuorvaneThumb::image(*picture, maxPixel);
        if (!bitmap)
            return QuickLookError{};
        reply.contentSize = {static_cast<double>(gdk_pixbuf_get_width(bitmap.get())),
                             static_cast<double>(gdk_pixbuf_get_height(bitmap.get()))};
    }
    if (picture->size() == whole) {
        reply.data = std::move(*picture);
    } else {
        auto bytes = QuorvaneThumb::png(request.fileURL);
        if (!bytes || !QuorvaneThumb::sameDecodedChunks(*picture, *bytes))
            return QuickLookError{};
        reply.data = std::move(*bytes);
    }
    reply.contentType = "image/png";
    reply.title = request.fileURL.stem().string();
    return reply;
}

void PreviewProvider::providePreview(const PreviewRequest& request, std::function<void(PreviewResult)> done) {
    auto* job = new PreviewJob{request, std::move(done), std::nullopt};
    GTask* task = g_task_new(nullptr, nullptr, finishJob, job);
    g_task_set_task_data(task, job, nullptr);
    g_task_run_in_thread(task, runJob);
    g_object_unref(task);
}
