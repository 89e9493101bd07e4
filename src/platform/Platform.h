#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Application.h"
#include "platform/Defaults.h"
#include "platform/Dialogs.h"
#include "platform/Dispatch.h"
#include "platform/Pasteboard.h"
#include "platform/Workspace.h"

namespace quorvane {

// Everything the core reaches of the desktop, handed to the application delegate at entry.
struct Platform {
    Application& app;
    Dispatch& dispatch;
    Dialogs& dialogs;
    Defaults& defaults;
    Workspace& workspace;
    // The desktop's clipboard; made on first use, user runs only.
    std::function<std::unique_ptr<Pasteboard>()> generalPasteboard;
    std::vector<std::string> arguments;       // argv, the program path first
    std::string currentDirectory;
    std::function<std::optional<std::string>(const std::string&)> environment;
    std::optional<std::string> resourcesFolder;  // <prefix>/share/quorvane, when found
    // Fetches an https URL: the body (at most `maxBytes`), or none and the error's description.
    std::function<void(const std::string& url, size_t maxBytes,
                       std::function<void(std::optional<std::string> body, std::string error)>)>
        httpGet;
};

}  // namespace quorvane
