#pragma once
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "menus/HostMenuModel.h"
#include "platform/Json.h"
#include "platform/Lifetime.h"
#include "platform/MenuItem.h"

namespace quorvane {

class AppContext;

// Keeps the native menu bar in step with the page's menu model and carries out what the bar's
// items ask for. One per process, made by the delegate on first use.
class CommandMenus {
public:
    using PathTable = std::map<std::string, std::string>;

    explicit CommandMenus(AppContext* app);
    ~CommandMenus();
    CommandMenus(const CommandMenus&) = delete;
    CommandMenus& operator=(const CommandMenus&) = delete;

    AppContext* const app;  // the context outlives its companions
    std::optional<HostMenuModel> model;
    std::string modelKey;
    std::map<std::string, bool> checked;
    bool tracking = false;
    bool rebuildWaiting = false;

    // Fetches the model; rebuilds and installs the bar when it changed, unless a menu is open.
    void refreshModel(std::function<void()> done = {});
    // A new page has answered the handshake: its model is installed even when it matches the last.
    void followNewPage();
    void refreshState(const std::function<void()>& done = {});
    void pageState(const Json& record);
    // A menu whose delegate is this object is about to open.
    void menuWillOpen(const MenuItem& menu);
    // The desktop's menu tracking: a menu of the bar opened, or the last one closed.
    void trackingChanged(bool open);

    void run(const std::string& name, const std::function<void(std::string)>& done = {});
    void runItem(const MenuItem& item);
    // A page call whose result nobody needs.
    void host(const std::string& script);

    // The menu actions of the bar.
    void openHelp();
    void undoItem();
    void redoItem();
    void selectAllItem();
    void deselectItem();
    void deleteItem();
    void clipboardItem(const MenuItem& sender);
    // While a page text field has focus the web view's own editing acts on it; otherwise `page`.
    void fieldOrPage(const std::string& native, const std::function<void()>& page);

    // The full bar for a model; replaces the path table.
    MenuItem build(const HostMenuModel& model);
    // Command name to its " ▸ "-joined menu path, over a finished bar.
    static PathTable walk(const MenuItem& bar);
    // A copy of the path table, read under its lock; safe from any thread.
    PathTable paths() const;

    // Installs a bar in the window and remembers it as the application's main menu.
    void install(MenuItem bar);
    const std::optional<MenuItem>& mainMenu() const { return mainMenu_; }

    // Carries out a chosen item of the bar: by its target and action.
    void choose(const MenuItem& item);

    // The menu path of one page menu, as the full build makes it.
    MenuItem menu(const std::string& title, const std::vector<std::vector<HostMenuModel::Item>>& sections,
                  std::vector<MenuItem> top = {}, std::vector<MenuItem> bottom = {});

    // Whether the renderer application is installed; decides the page's "TavrelApp" item.
    std::function<bool()> rendererInstalled;

private:
    void sendNative(const std::string& action);
    void storePaths(PathTable table);
    void firstResponder(const MenuItem& item);

    PathTable pathsStore;
    mutable std::mutex pathsLock;
    std::optional<MenuItem> mainMenu_;
    // Page calls answer later; they find this gone through the weak copy they hold.
    Lifetime lifetime_;
};

}  // namespace quorvane
