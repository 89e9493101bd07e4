#pragma once
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/ItemSearch.h"
#include "platform/Json.h"
#include "platform/Lifetime.h"

namespace quorvane {

class AppContext;
class CommandMenus;

// The Help menu's search: asks the page's help index for commands matching the typed words,
// titles each with its menu path and help line, and has the page point a picked one out.
class HelpSearch : public ItemSearchHandler {
public:
    HelpSearch(AppContext* app, CommandMenus& menus);
    ~HelpSearch() override;

    AppContext* const app;

    // ItemSearchHandler; the desktop may call these from any thread.
    void searchForItems(const std::string& text, int limit, std::function<void(std::vector<std::string>)> found) override;
    std::vector<std::string> localizedTitles(const std::string& item) override;
    void performAction(const std::string& item) override;
    std::map<std::string, std::string> menuPaths() override;

    // Items as the search hands them about: anything but a text has no title and no action.
    std::vector<std::string> localizedTitles(const Json& item);
    void performAction(const Json& item);

    void showMe(const std::string& name, const std::function<void(std::string)>& done = {});

    // The last non-empty help line the page gave for a command, or "".
    std::string line(const std::string& name) const;

private:
    CommandMenus& menus_;  // whose path table titles the found commands
    void search(const std::string& text, int limit, const std::function<void(std::vector<std::string>)>& found);

    mutable std::mutex lock;
    std::map<std::string, std::string> lines;
    Lifetime lifetime_;
};

}  // namespace quorvane
