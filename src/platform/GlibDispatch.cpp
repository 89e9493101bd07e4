/*
 * Queues closures on the default GLib main context and runs blocking work on a thread pool. Each
 * queued closure sits in a heap record that its source's destroy notify frees, so the callbacks
 * must not delete it. A pool job runs its work on a worker, then hands its completion to the main
 * context.
 */
#include "platform/GlibDispatch.h"

namespace quorvane {

namespace {

struct Once {
    std::function<void()> fn;
};

gboolean runOnce(gpointer data) {
    auto* once = static_cast<Once*>(data);
    once->fn();
    return G_SOURCE_REMOVE;
}

gboolean runRepeating(gpointer data) {
    static_cast<Once*>(data)->fn();
    return G_SOURCE_CONTINUE;
}

void destroyOnce(gpointer data) { delete static_cast<Once*>(data); }

struct Job {
    std::function<void()> work;
    std::function<void()> done;
};

void runJob(gpointer data, gpointer) {
    auto* job = static_cast<Job*>(data);
    job->work();
    auto* done = new Once{std::move(job->done)};
    delete job;
    g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, runOnce, done, destroyOnce);
}

}  // namespace

GlibDispatch::GlibDispatch(int poolThreads) {
    pool_ = g_thread_pool_new(runJob, nullptr, poolThreads, FALSE, nullptr);
}

// Waits for queued jobs as well as running ones, so destruction can block until all the work has
// run.
GlibDispatch::~GlibDispatch() { g_thread_pool_free(pool_, FALSE, TRUE); }

void GlibDispatch::async(std::function<void()> fn) {
    g_idle_add_full(G_PRIORITY_DEFAULT, runOnce, new Once{std::move(fn)}, destroyOnce);
}

void GlibDispatch::after(double seconds, std::function<void()> fn) {
    // A negative delay must not reach the cast to unsigned below.
    if (seconds <= 0) return async(std::move(fn));
    // Rounds to the nearest millisecond: 0.0126 s gives 12.6 + 0.5, cut to 13.
    auto ms = static_cast<guint>(seconds * 1000.0 + 0.5);
    g_timeout_add_full(G_PRIORITY_DEFAULT, ms, runOnce, new Once{std::move(fn)}, destroyOnce);
}

void GlibDispatch::every(double seconds, std::function<void()> fn) {
    auto ms = static_cast<guint>(seconds * 1000.0 + 0.5);
    g_timeout_add_full(G_PRIORITY_DEFAULT, ms, runRepeating, new Once{std::move(fn)}, destroyOnce);
}

void GlibDispatch::background(std::function<void()> work, std::function<void()> done) {
    g_thread_pool_push(pool_, new Job{std::move(work), std::move(done)}, nullptr);
}

double GlibDispatch::now() const { return static_cast<double>(g_get_real_time()) / 1e6; }

}  // namespace quorvane
