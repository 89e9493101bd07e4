#pragma once
#include <functional>
#include <optional>
#include <string>

#include "platform/Json.h"

namespace quorvane {

// The process-wide settings read once at entry from the resources folder's Info.json.
struct Bundle {
    Json info = Json::object();
    bool isDevBuild = false;
    std::string appVersion = "dev";
    std::optional<std::string> resourcesFolder;
    static constexpr std::size_t kMaxInfoBytes = std::size_t(1) << 20;

    // Reads <resourcesFolder>/Info.json; a missing or unreadable file gives the defaults.
    static Bundle load(const std::optional<std::string>& resourcesFolder);
    // Settings from an already-read property list.
    static Bundle fromInfo(const Json& info, const std::optional<std::string>& resourcesFolder);
};

// The folder the page is served from: QUORVANE_WEB_DIR in development builds, else the
// resources folder's "web".
std::optional<std::string> webRoot(const Bundle& bundle,
                                   const std::function<std::optional<std::string>(const std::string&)>& environment,
                                   const std::string& currentDirectory);

}  // namespace quorvane
