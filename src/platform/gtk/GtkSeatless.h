#pragma once

namespace quorvane {

// A Wayland compositor may offer no seat at all (a headless or kiosk one): GDK then falls back to
// a default keymap and no pointer, but first asserts on the missing seat each time GTK asks for
// the keyboard or pointer (every accelerator, binding and tooltip). Those assertions, and only
// while the display has no seat, are dropped; everything else GDK says is logged as before.
// Call before gtk_init, which already asks.
void quietSeatlessDisplay();

}  // namespace quorvane
