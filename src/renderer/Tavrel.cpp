#include "renderer/Tavrel.h"

namespace quorvane::Tavrel {

std::optional<std::string> installedPath(Workspace& workspace) {
    auto found = workspace.findApplications("korrin.tavrel.desktop");
    if (found.empty()) return std::nullopt;
    return found.front();
}

}  // namespace quorvane::Tavrel
