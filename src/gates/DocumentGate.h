#pragma once
#include <string>

#include "platform/Json.h"

namespace quorvane {

class AppContext;
class CommandMenus;
class Documents;

// The document gate: drives the real page and the document controller through one fixed
// sequence of scenarios (open, the edited mark, saving and a refused save over a changed file,
// the replace confirmation, a save with no file, the renderer hand-over, a reload), records what
// each one saw under "result" and finishes the gate. It judges nothing itself.
void runDocumentGate(AppContext& app, Documents& docs, CommandMenus& menus);

// What one renderer hand-over envelope holds, as the gate result describes it.
Json envelopeSummary(const std::string& path);

}  // namespace quorvane
