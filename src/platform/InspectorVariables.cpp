/*
 * Gathers the names with the inspector prefix from a GLib listing, frees that listing, then unsets
 * each name from its own copies.
 */
#include "platform/InspectorVariables.h"

#include <glib.h>

namespace quorvane {

std::vector<std::string> removeInspectorVariables() {
    std::vector<std::string> removed;
    gchar** names = g_listenv();
    for (gchar** name = names; name && *name; ++name)
        if (g_str_has_prefix(*name, "WEBKIT_INSPECTOR")) removed.emplace_back(*name);
    g_strfreev(names);
    for (const auto& name : removed) g_unsetenv(name.c_str());
    return removed;
}

}  // namespace quorvane
