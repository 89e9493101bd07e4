#pragma once
#include <optional>
#include <string>

#include "platform/Json.h"

namespace quorvane::emulation {

// What a client emulates of the device that the engine's page cannot follow by itself (the
// screen's orientation, the user agent's metadata), checked as Chromium checks it and answered
// by a script in each document's page world.

// The orientation of a device-metrics override as the page answers it ({"type":
// "landscape-primary", "angle": 90}); null when the override names none (the screen's own).
// No value, and `error`, when it is malformed.
std::optional<Json> orientationOf(const Json& params, std::string& error);

// The metadata of a user-agent override as navigator.userAgentData answers it, with the
// optional members filled in; null when the override has none. No value, and `error`, when it
// is malformed or comes without a user agent.
std::optional<Json> agentDataOf(const Json& params, std::string& error);

// The scripts that make a document answer them; null gives the engine's own answers back.
// `announce` when the document is already running, so that it hears the change.
std::string orientationScript(const Json& orientation, bool announce);
std::string agentScript(const Json& agentData, const std::string& platform);

}  // namespace quorvane::emulation
