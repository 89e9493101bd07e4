#pragma once
#include "platform/MenuItem.h"

namespace quorvane {

// The bar as this desktop lays it out, from the tree the builders make: the application's About
// under Help, Quit at the end of File, no Hide items, Zoom called Maximize, and Help on F1. The
// page's own menus are left as they are. The renderer shows this, and the menu gate compares it.
MenuItem arrangedForThisDesktop(const MenuItem& bar);

}  // namespace quorvane
