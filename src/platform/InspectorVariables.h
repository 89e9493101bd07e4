#pragma once
#include <string>
#include <vector>

namespace quorvane {

// Takes the engine's remote-inspector switches (WEBKIT_INSPECTOR_SERVER,
// WEBKIT_INSPECTOR_HTTP_SERVER and any other WEBKIT_INSPECTOR_ variable) out of this process's
// environment, so that neither the web context made later nor any child process serves the
// page to whoever reaches the port. Answers the names it removed.
std::vector<std::string> removeInspectorVariables();

}  // namespace quorvane
