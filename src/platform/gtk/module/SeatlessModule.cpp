// A GTK module with one job: GTK loads the modules of GTK_MODULES before it opens the display, so
// the engine's web process, which opens its own connection to the same compositor, is quiet about
// a missing seat too. The application names it there only when the display has no seat.
#include <gmodule.h>

#include "platform/gtk/GtkSeatless.h"

extern "C" G_MODULE_EXPORT void gtk_module_init(gint*, gchar***) { quorvane::quietSeatlessDisplay(); }
