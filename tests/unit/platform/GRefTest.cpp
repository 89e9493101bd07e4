/*
 * Checks how GRef counts references on real GLib objects and on boxed GBytes. Watched creates an
 * object and lets GLib clear a pointer when it is finalized, so a test can tell a dropped
 * reference from a freed object. The tests combine that with ref_count while holders are adopted,
 * copied, moved and reset.
 */
#include <gtest/gtest.h>

#include "platform/gtk/GRef.h"

using namespace quorvane;

namespace {

// An object whose end the test can see: `gone` is cleared by GLib when it is finalized.
struct Watched {
    explicit Watched(GType type = G_TYPE_OBJECT) : object(G_OBJECT(g_object_new(type, nullptr))), gone(object) {
        g_object_add_weak_pointer(object, &gone);
    }
    // GLib holds the address of this very `gone` field, so a copy would carry a pointer nobody
    // clears.
    Watched(const Watched&) = delete;
    Watched& operator=(const Watched&) = delete;
    ~Watched() {
        // Once `gone` is null the object is freed and must not be touched; otherwise GLib would
        // later write into this dead struct.
        if (gone) g_object_remove_weak_pointer(object, &gone);
    }
    GObject* object;
    gpointer gone;
};

}  // namespace

TEST(GRef, AnAdoptedReferenceGoesWithItsHolder) {
    Watched w;
    {
        GRef<GObject> held = adoptGRef(w.object);
        EXPECT_EQ(w.object->ref_count, 1u);
        EXPECT_EQ(held.get(), w.object);
    }
    EXPECT_EQ(w.gone, nullptr);
}

TEST(GRef, CopiesHoldTheirOwnAndMovesHandOver) {
    Watched w;
    GRef<GObject> first = adoptGRef(w.object);
    GRef<GObject> copy = first;
    EXPECT_EQ(w.object->ref_count, 2u);
    GRef<GObject> moved = std::move(first);
    EXPECT_EQ(first.get(), nullptr);
    EXPECT_EQ(w.object->ref_count, 2u);
    // Two references are left, in `moved` and `copy`. Dropping the first leaves one, so the object
    // lives until `copy` is reset.
    moved = {};
    EXPECT_NE(w.gone, nullptr);
    copy = {};
    EXPECT_EQ(w.gone, nullptr);
}

TEST(GRef, AFloatingReferenceIsTakenOverAndAnOwnedOneShared) {
    Watched floating(G_TYPE_INITIALLY_UNOWNED);
    {
        GRef<GObject> held(floating.object);
        EXPECT_FALSE(g_object_is_floating(floating.object));
        EXPECT_EQ(floating.object->ref_count, 1u);
    }
    EXPECT_EQ(floating.gone, nullptr);

    Watched owned;
    {
        GRef<GObject> held(owned.object);
        EXPECT_EQ(owned.object->ref_count, 2u);
    }
    EXPECT_EQ(owned.object->ref_count, 1u);
    g_object_unref(owned.object);
    EXPECT_EQ(owned.gone, nullptr);
}

TEST(GRef, BoxedBytesUseTheirOwnReferences) {
    // Static because the free function is a lambda that captures nothing, as a C callback
    // requires.
    static bool freed;
    freed = false;
    GBytes* bytes = g_bytes_new_with_free_func("abc", 3, [](gpointer) { freed = true; }, nullptr);
    {
        GRef<GBytes> held = adoptGRef(bytes);
        GRef<GBytes> copy = held;
        held = {};
        EXPECT_FALSE(freed);
        EXPECT_EQ(g_bytes_get_size(copy), 3u);
    }
    EXPECT_TRUE(freed);
}
