#pragma once
#include <memory>
#include <utility>

namespace quorvane {

// What an object hands to the callbacks it starts, so that a callback arriving after the object
// is gone (a page answer, a timer, a store's reply) finds that out and does nothing. The owner
// keeps a `Lifetime` member; copies of the object never share it.
class Lifetime {
public:
    // A callback's view of its owner: true while the owner lives.
    class Guard {
    public:
        Guard() = default;
        explicit operator bool() const { return !token_.expired(); }

    private:
        friend class Lifetime;
        explicit Guard(std::weak_ptr<const void> token) : token_(std::move(token)) {}
        std::weak_ptr<const void> token_;
    };

    Lifetime() = default;
    Lifetime(const Lifetime&) : Lifetime() {}
    Lifetime& operator=(const Lifetime&) { return *this; }

    Guard guard() const { return Guard(token_); }

    // `f` wrapped so that it runs only while the owner lives; otherwise the call does nothing.
    template <class F>
    auto bind(F f) const {
        return [guard = guard(), f = std::move(f)](auto&&... args) mutable {
            if (guard) f(std::forward<decltype(args)>(args)...);
        };
    }

    // Ends every guard now, before the owner's other members go (a destructor's first line, where
    // members that callbacks use are torn down ahead of this one).
    void end() { token_ = std::make_shared<char>(); }

private:
    std::shared_ptr<const void> token_ = std::make_shared<char>();
};

}  // namespace quorvane
