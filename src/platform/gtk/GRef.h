#pragma once
// How the backend owns what GLib hands out. A function holds its references and allocations
// with GLib's own g_autoptr, g_autolist and g_autofree, let go of on every way out. What an
// object or a callback keeps beyond one call (a member, a lambda's capture) is a GRef: one
// reference of its own, dropped with its holder; a copy takes another reference.
#include <cairo.h>
#include <glib-object.h>

#include <utility>

// GTK 3 gives cairo's types no cleanups.
G_DEFINE_AUTOPTR_CLEANUP_FUNC(cairo_t, cairo_destroy)
G_DEFINE_AUTOPTR_CLEANUP_FUNC(cairo_surface_t, cairo_surface_destroy)

namespace quorvane {

// How a GRef takes and drops a reference: GObjects by default (a floating reference is taken
// over, as a container does with a new widget); boxed types say their own.
template <typename T>
struct GRefTraits {
    static T* ref(T* p) { return static_cast<T*>(g_object_ref_sink(p)); }
    static void unref(T* p) { g_object_unref(p); }
};

template <>
struct GRefTraits<GBytes> {
    static GBytes* ref(GBytes* p) { return g_bytes_ref(p); }
    static void unref(GBytes* p) { g_bytes_unref(p); }
};

template <typename T>
class GRef {
public:
    GRef() = default;
    // A reference of its own to `p`.
    explicit GRef(T* p) : p_(p ? GRefTraits<T>::ref(p) : nullptr) {}
    GRef(const GRef& other) : GRef(other.p_) {}
    GRef(GRef&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    GRef& operator=(GRef other) noexcept {
        std::swap(p_, other.p_);
        return *this;
    }
    ~GRef() {
        if (p_) GRefTraits<T>::unref(p_);
    }

    // Takes over the reference that `p` came with (a *_new function's, a *_finish function's).
    static GRef adopt(T* p) {
        GRef out;
        out.p_ = p;
        return out;
    }

    T* get() const { return p_; }
    operator T*() const { return p_; }

private:
    T* p_ = nullptr;
};

template <typename T>
GRef<T> adoptGRef(T* p) {
    return GRef<T>::adopt(p);
}

}  // namespace quorvane
