#pragma once
#include <gdk/gdk.h>

namespace quorvane {

// GTK 3 holds a pointer move that arrives alone until its window's frame clock next lets events
// through, no sooner than one refresh interval after the last frame it drew; on a page that
// draws every frame a move waited up to that interval before the page heard it. From this call
// on, moves from the X server go out as they come (those queued together are still merged into
// the last). Once per display; nothing on other backends.
void deliverPointerMovesAtOnce(GdkDisplay* display);

}  // namespace quorvane
