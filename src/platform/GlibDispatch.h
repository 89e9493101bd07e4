#pragma once
#include <glib.h>

#include "platform/Dispatch.h"

namespace quorvane {

// The main queue is the default GLib main context; the pool is a GThreadPool whose results
// hop back with g_main_context_invoke.
class GlibDispatch : public Dispatch {
public:
    explicit GlibDispatch(int poolThreads = 4);
    ~GlibDispatch() override;
    void async(std::function<void()> fn) override;
    void after(double seconds, std::function<void()> fn) override;
    void every(double seconds, std::function<void()> fn) override;
    void background(std::function<void()> work, std::function<void()> done) override;
    double now() const override;

private:
    GThreadPool* pool_;
};

}  // namespace quorvane
