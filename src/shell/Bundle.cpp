/*
 * Turns the resources folder's Info.json into the run's settings and picks the folder the page is
 * served from. Whatever can't be read or has the wrong type leaves that setting at its default.
 */
#include "shell/Bundle.h"


#include "platform/Files.h"
#include "gates/GateArgs.h"

namespace quorvane {

Bundle Bundle::fromInfo(const Json& info, const std::optional<std::string>& resourcesFolder) {
    Bundle bundle;
    bundle.resourcesFolder = resourcesFolder;
    if (!info.is_object()) return bundle;
    bundle.info = info;
    auto dev = info.find("QuorvaneDevBuild");
    // Only a JSON true counts: the string "true" or the number 1 leaves a released build.
    bundle.isDevBuild = dev != info.end() && dev->is_boolean() && dev->get<bool>();
    auto version = info.find("CFBundleShortVersionString");
    if (version != info.end() && version->is_string()) bundle.appVersion = version->get<std::string>();
    return bundle;
}

Bundle Bundle::load(const std::optional<std::string>& resourcesFolder) {
    if (!resourcesFolder) return fromInfo(Json::object(), resourcesFolder);
    auto text = readWholeFile(*resourcesFolder + "/Info.json", kMaxInfoBytes);
    // Text that is missing or doesn't parse becomes an empty object, so the resources folder is
    // still kept.
    auto info = text ? parseJsonLimited(*text, kMaxInfoBytes) : std::nullopt;
    return fromInfo(info ? *info : Json::object(), resourcesFolder);
}

std::optional<std::string> webRoot(const Bundle& bundle,
                                   const std::function<std::optional<std::string>(const std::string&)>& environment,
                                   const std::string& currentDirectory) {
    // The variable is ignored in released builds, which use the resources folder alone.
    if (bundle.isDevBuild && environment) {
        if (auto dir = environment("QUORVANE_WEB_DIR")) return absolutePath(*dir, currentDirectory);
    }
    if (!bundle.resourcesFolder) return std::nullopt;
    return *bundle.resourcesFolder + "/web";
}

}  // namespace quorvane
