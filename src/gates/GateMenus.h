#pragma once
#include "platform/Json.h"
#include "platform/WebView.h"
#include "app/AppContext.h"

namespace quorvane {

class CommandMenus;

// Gate runs only: lets a gate script read and drive the menu bar and Help search that the
// desktop actually rendered, as a user would. `arg` is {"do": "bar" | "choose" | "help" |
// "helpChoose" | "model", ...}.
void gateMenus(const Json& arg, AppContext& app, CommandMenus& menus, ReplyFn reply);

}  // namespace quorvane
