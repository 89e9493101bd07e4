#pragma once
#include <gio/gio.h>

#include <string>

namespace quorvane {

// A Wayland compositor may offer no seat at all (a headless or kiosk one): GDK then falls back to
// a default keymap and no pointer, but first asserts on the missing seat each time GTK asks for
// the keyboard or pointer (every accelerator, binding and tooltip). Those assertions, and only
// while the display has no seat, are dropped; everything else GDK says is logged as before.
// Call before gtk_init, which already asks.
void quietSeatlessDisplay();

// After gtk_init, on a display without a seat: names `module` (the GTK module that does the same)
// in GTK_MODULES, so the engine's web process, which connects to the compositor itself and reads
// GTK_MODULES before it does, is quiet too.
void quietSeatlessChildren(const std::string& module);

// A launch context for applications this one opens, with GTK_MODULES as this process was given
// it; none (nullptr, the default) when nothing was added to it.
GAppLaunchContext* seatlessLaunchContext();

}  // namespace quorvane
