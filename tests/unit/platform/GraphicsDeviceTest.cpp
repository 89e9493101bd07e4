/*
 * Checks hasGpu against small made-up machines instead of the real one. Each table row is laid out
 * under a fresh temporary root as device nodes and sysfs driver links, and its environment is
 * served by a lookup function. Both are passed in, so the answer does not depend on the hardware
 * running the test.
 */
#include <gtest/gtest.h>

#include <map>
#include <unistd.h>

#include <glib.h>

#include "fakes/TempDir.h"
#include "platform/GraphicsDevice.h"

using namespace quorvane;

namespace {

// A root with the DRM nodes and sysfs driver links a machine shows, and the environment beside it.
struct Machine {
    const char* name;
    std::vector<std::pair<std::string, std::string>> nodes;  // node, its driver ("" = no sysfs entry)
    std::map<std::string, std::string> environment;
    bool gpu;
};

const Machine kMachines[] = {
    {"no DRM at all", {}, {}, false},
    {"a hardware render node", {{"renderD128", "i915"}}, {}, true},
    {"a display node only", {{"card0", "i915"}}, {}, false},
    {"a software render node", {{"renderD128", "vgem"}}, {}, false},
    {"software beside hardware", {{"renderD128", "vgem"}, {"renderD129", "amdgpu"}}, {}, true},
    {"a node without sysfs", {{"renderD128", ""}}, {}, true},
    {"software GL forced", {{"renderD128", "i915"}}, {{"LIBGL_ALWAYS_SOFTWARE", "1"}}, false},
    {"software GL turned off", {{"renderD128", "i915"}}, {{"LIBGL_ALWAYS_SOFTWARE", "0"}}, true},
    {"llvmpipe chosen", {{"renderD128", "amdgpu"}}, {{"GALLIUM_DRIVER", "llvmpipe"}}, false},
    {"a hardware gallium driver chosen", {{"renderD128", "amdgpu"}}, {{"GALLIUM_DRIVER", "radeonsi"}}, true},
};

}  // namespace

TEST(GraphicsDevice, FindsAGpuOnlyWhereAHardwareRenderNodeServes) {
    for (const auto& machine : kMachines) {
        fakes::TempDir root("gpu");
        ASSERT_FALSE(root.path().empty());
        // With no nodes even dev/dri is missing, which must count as no GPU and not as an error.
        if (!machine.nodes.empty()) g_mkdir_with_parents((root / "dev/dri").c_str(), 0755);
        for (const auto& [node, driver] : machine.nodes) {
            root.write("dev/dri/" + node, "");
            // The node then exists without a sysfs entry, and the table expects such a render node
            // to count as a GPU.
            if (driver.empty()) continue;
            std::string device = root / ("sys/class/drm/" + node + "/device");
            g_mkdir_with_parents(device.c_str(), 0755);
            // The link dangles, since no driver folder is made under this root. Its last path
            // part, such as i915, carries the driver's name.
            ASSERT_EQ(symlink(("../../../bus/pci/drivers/" + driver).c_str(), (device + "/driver").c_str()), 0);
        }
        // Answers null for an unset name, as getenv does, which keeps unset apart from a value
        // such as "0".
        auto variable = [&](const char* name) -> const char* {
            auto it = machine.environment.find(name);
            return it == machine.environment.end() ? nullptr : it->second.c_str();
        };
        EXPECT_EQ(hasGpu(root.path(), variable), machine.gpu) << machine.name;
    }
}
