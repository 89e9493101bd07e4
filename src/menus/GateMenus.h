#pragma once
#include "platform/Json.h"
#include "platform/WebView.h"

namespace quorvane {

class AppDelegate;

// Gate runs only: lets a gate script read and drive the menu bar and Help search that the
// desktop actually rendered, as a user would. `arg` is {"do": "bar" | "choose" | "help" |
// "helpChoose" | "model", ...}.
void gateMenus(const Json& arg, AppDelegate& app, ReplyFn reply);

}  // namespace quorvane
