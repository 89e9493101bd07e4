#pragma once
#include <cstdlib>
#include <functional>
#include <string>

namespace quorvane {

// Whether a GPU can draw for the engine, decided without making a GL context (which would cost
// the launch the driver's start-up): a DRM render node under `root`/dev/dri that this process may
// open, served by a hardware driver (its /sys/class/drm entry names the driver; vgem and vkms are
// software), and no software rasteriser forced through Mesa's environment (`variable`).
bool hasGpu(const std::string& root = "", const std::function<const char*(const char*)>& variable = std::getenv);

}  // namespace quorvane
