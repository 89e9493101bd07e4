#pragma once
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "menus/HostMenuModel.h"
#include "platform/Json.h"
#include "platform/MenuItem.h"

namespace quorvane {

class AppContext;
class CommandMenus;
class HelpSearch;

// The menu gate: checks that the bar built from the page's model offers every command once,
// that choosing an item reaches the page, that Help search finds commands by their aliases,
// and that the editing items act on the page's selection. It gathers one record, stores it
// under "result" and finishes the gate. One run per process; the run keeps itself alive
// through the continuations it has pending.
class MenuGate : public std::enable_shared_from_this<MenuGate> {
public:
    static void runMenuGate(AppContext& app, CommandMenus& menus, HelpSearch& help);

    // How often and where the bar carries each command name, walked as the path table is.
    struct CommandTable {
        std::map<std::string, int> counts;
        std::map<std::string, std::string> paths;
    };
    static CommandTable commandTable(const MenuItem& bar);

    // The record's menu half, from the model, the installed bar, the bar as the desktop rendered
    // it (the commands are counted there, where the user finds them), the label the desktop gives
    // an item's key, and what the page says it offers (none when the page could not say).
    static Json checkRecord(const HostMenuModel& model, const MenuItem& bar, const Json& rendered,
                            const std::function<std::string(const MenuItem&)>& keyLabel, bool rendererInstalled,
                            const std::optional<std::vector<std::string>>& pageCommands);

    // The first item that is no alternate and carries `command`, each submenu searched before its item.
    static const MenuItem* findItem(const MenuItem& bar, const std::string& command);

    static const char* const kStateScript;

private:
    MenuGate(AppContext& app, CommandMenus& menus, HelpSearch& help) : app(app), menus_(menus), help_(help) {}

    void waitBuilt(int tries);
    void check();
    void exercise(const Json& record);
    void step(size_t index, Json before, Json steps, Json record);
    void helpChecks(Json record);
    void aliasQuery(size_t index, Json misses, Json record);
    void showMeButton(Json record);
    void editChecks(Json record);
    void selectedCount(const std::function<void(int64_t)>& done);

    void readState(const std::function<void(Json)>& done);
    void call(const std::string& body, const Json& args, const std::function<void(std::optional<Json>)>& done);
    void later(double seconds, const std::function<void()>& fn);
    bool over() const;

    AppContext& app;
    CommandMenus& menus_;
    HelpSearch& help_;
};

}  // namespace quorvane
