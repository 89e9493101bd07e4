#pragma once
#include "platform/Json.h"
#include "app/AppContext.h"

namespace quorvane {

class Documents;

// Gate runs only: what the binding and the window show, for gate scripts, and the hooks of
// closing, quitting, reopening, recents and drops that a gate cannot reach through the page.
// `presets` may set the gate's open file ("openURL") and save name ("saveName").
Json gateDocuments(AppContext& app, Documents& docs, const Json& presets);

}  // namespace quorvane
