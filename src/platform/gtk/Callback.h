#pragma once
#include <glib-object.h>

#include <memory>

// C++ state handed to GLib along with a callback. It always has one owner that GLib promises to
// let go of: a signal connection (freed when the handler is disconnected or its instance goes),
// an object's data (freed with the object), a source or a one-shot asynchronous call (taken back
// by its one callback). Nothing is freed by hand.

namespace quorvane {

// A GDestroyNotify for a value made by `std::make_unique<T>`.
template <typename T>
void freeOwned(gpointer data) {
    delete static_cast<T*>(data);
}

// A GClosureNotify for the data of a signal connection.
template <typename T>
void freeOwnedClosure(gpointer data, GClosure*) {
    delete static_cast<T*>(data);
}

// Connects `handler` with `data` that the connection owns.
template <typename T>
gulong connectOwning(gpointer instance, const char* signal, GCallback handler, std::unique_ptr<T> data,
                     GConnectFlags flags = GConnectFlags(0)) {
    return g_signal_connect_data(instance, signal, handler, data.release(), freeOwnedClosure<T>, flags);
}

// Gives `value` to `object` to keep under `key`; it is freed with the object or when the key is
// set again. Returns the kept value.
template <typename T>
T* keepWithObject(gpointer object, const char* key, std::unique_ptr<T> value) {
    T* kept = value.get();
    g_object_set_data_full(G_OBJECT(object), key, value.release(), freeOwned<T>);
    return kept;
}

// For callbacks that GLib calls exactly once and that have no destroy notify (a
// GAsyncReadyCallback, a clipboard request): the state is handed over with the call and taken
// back, as the callback's own, first thing in the callback.
template <typename T>
gpointer handOver(std::unique_ptr<T> value) {
    return value.release();
}

template <typename T>
std::unique_ptr<T> takeBack(gpointer data) {
    return std::unique_ptr<T>(static_cast<T*>(data));
}

}  // namespace quorvane
