/*
 * Lets GIO tell paths from URIs, and copies the result before GLib's own string is freed on
 * return.
 */
#include "quicklook/LocalPath.h"

#include <gio/gio.h>

namespace QuickLookOutput {

std::optional<std::string> localPath(const char* argument) {
    g_autoptr(GFile) file = g_file_new_for_commandline_arg(argument);
    g_autofree char* path = g_file_get_path(file);
    if (path == nullptr)
        return std::nullopt;
    return std::string(path);
}

}  // namespace QuickLookOutput
