/*
 * Decides whether a GPU is usable from environment variables and the device folders alone. A
 * forced software rasteriser settles it first; otherwise the render nodes are scanned until one is
 * both accessible and not served by a software driver. The root prefix and the variable lookup are
 * parameters, so another tree or environment can stand in.
 */
#include "platform/GraphicsDevice.h"

#include <dirent.h>
#include <unistd.h>

#include <climits>
#include <cstring>

namespace quorvane {

namespace {

bool softwareForced(const std::function<const char*(const char*)>& variable) {
    // Unset, empty, "0", "false" and "no" leave the choice open; other values, such as "1", force
    // software.
    const char* always = variable("LIBGL_ALWAYS_SOFTWARE");
    if (always && *always && std::strcmp(always, "0") != 0 && strcasecmp(always, "false") != 0 &&
        strcasecmp(always, "no") != 0)
        return true;
    const char* gallium = variable("GALLIUM_DRIVER");
    return gallium && (std::strcmp(gallium, "llvmpipe") == 0 || std::strcmp(gallium, "softpipe") == 0 ||
                       std::strcmp(gallium, "swrast") == 0);
}

// A node whose driver cannot be read (no sysfs in a sandbox) counts as hardware: the node is there.
bool softwareDriver(const std::string& root, const std::string& node) {
    char target[PATH_MAX];
    std::string link = root + "/sys/class/drm/" + node + "/device/driver";
    // readlink writes no terminator, so one byte is held back for it.
    ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
    if (n <= 0) return false;
    target[n] = '\0';
    // The link's last component is the driver's name: a target ending in "/drivers/vgem" gives
    // "vgem".
    const char* slash = std::strrchr(target, '/');
    std::string driver = slash ? slash + 1 : target;
    return driver == "vgem" || driver == "vkms";
}

}  // namespace

bool hasGpu(const std::string& root, const std::function<const char*(const char*)>& variable) {
    if (softwareForced(variable)) return false;
    std::string folder = root + "/dev/dri";
    DIR* dir = opendir(folder.c_str());
    if (!dir) return false;
    bool found = false;
    while (dirent* entry = readdir(dir)) {
        std::string node = entry->d_name;
        // Other entries, such as "card0", are not render nodes and don't count.
        if (node.rfind("renderD", 0) != 0) continue;
        if (access((folder + "/" + node).c_str(), R_OK | W_OK) != 0 || softwareDriver(root, node)) continue;
        found = true;
        break;
    }
    closedir(dir);
    return found;
}

}  // namespace quorvane
