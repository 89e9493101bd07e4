#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/Dispatch.h"
#include "platform/Json.h"
#include "platform/Workspace.h"

namespace quorvane::Tavrel {

// The renderer's desktop entry id.
constexpr const char* kDesktopId = "korrin.tavrel.desktop";

// The renderer application's desktop entry, or none when it is not installed: one in a system
// folder wins over one in the user's own folder; any other folder the desktop lists counts only
// in development builds.
std::optional<std::string> installedPath(Workspace& workspace, bool devBuild);

// Where link folders live: `TAVREL_LINK_ROOT` in development builds when set and not empty,
// else "Tavrel/Link" in the user's data folder.
std::string linkRoot(bool devBuild, const std::function<std::optional<std::string>(const std::string&)>& environment);
// The link's folder under `root`, made when needed; none for an invalid id or when it cannot
// be made.
std::optional<std::string> linkFolder(const std::string& root, const std::string& linkId);
// A lower-case UUID: five groups of 8, 4, 4, 4 and 12 of "0123456789abcdef".
bool isLinkId(const std::string& text);

// The link id and send number of a link request, when both are valid.
struct LinkRequest {
    std::string linkId;
    int64_t seq = 0;
};
std::optional<LinkRequest> linkRequest(const Json& link);

// Why a hand-over failed; the domain is "Tavrel".
class Error : public std::runtime_error {
public:
    Error(int code, const std::string& description) : std::runtime_error(description), code(code) {}
    const int code;
};

// Writes "send-<seq>.tavrellink" beside the scene file `model` for the link request `link`, at
// the time `now` (seconds since 1970), removes sends older than the previous one, and answers
// the envelope's path. Throws Error.
std::string writeEnvelope(const std::string& model, const Json& link, double now);

// Opens `file` with the renderer; `done` runs on the main queue with success, or failure and a
// printable reason.
void openFile(Workspace& workspace, Dispatch& dispatch, bool devBuild, const std::string& file,
              const std::function<void(bool, std::string)>& done);

}  // namespace quorvane::Tavrel
