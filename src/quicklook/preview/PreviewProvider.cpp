#include "quicklook/preview/PreviewProvider.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>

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
    auto bytes = QuorvaneThumb::png(request.fileURL);
    if (!bytes)
        return QuickLookError{};
    auto bitmap = QuorvaneThumb::image(*bytes, maxPixel);
    if (!bitmap)
        return QuickLookError{};
    PreviewReply reply;
    reply.contentType = "image/png";
    reply.contentSize = {static_cast<double>(gdk_pixbuf_get_width(bitmap.get())),
                         static_cast<double>(gdk_pixbuf_get_height(bitmap.get()))};
    reply.title = request.fileURL.stem().string();
    reply.data = std::move(*bytes);
    return reply;
}

void PreviewProvider::providePreview(const PreviewRequest& request, std::function<void(PreviewResult)> done) {
    auto* job = new PreviewJob{request, std::move(done), std::nullopt};
    GTask* task = g_task_new(nullptr, nullptr, finishJob, job);
    g_task_set_task_data(task, job, nullptr);
    g_task_run_in_thread(task, runJob);
    g_object_unref(task);
}
