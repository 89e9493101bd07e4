#pragma once
#include <functional>
#include <memory>

namespace quorvane {

// The main queue, delayed work and the file-reading pool. Every continuation runs on the main
// thread except the `work` half of `background`.
class Dispatch {
public:
    virtual ~Dispatch() = default;

    // Run `fn` on the next turn of the main loop.
    virtual void async(std::function<void()> fn) = 0;
    // Run `fn` on the main loop `seconds` from now (0 = as soon as the loop is free).
    virtual void after(double seconds, std::function<void()> fn) = 0;
    // Run `fn` every `seconds` on the main loop, for the life of the process.
    virtual void every(double seconds, std::function<void()> fn) = 0;
    // Run `work` on the pool, then `done` on the main loop.
    virtual void background(std::function<void()> work, std::function<void()> done) = 0;
    // Wall-clock time, seconds since 1970.
    virtual double now() const = 0;
};

}  // namespace quorvane
