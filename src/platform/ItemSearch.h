#pragma once
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace quorvane {

// What the Help menu's search asks of the application: help topics for typed text, their titles,
// what picking one does, and the menu items it lists by title. An item is a command name.
class ItemSearchHandler {
public:
    virtual ~ItemSearchHandler() = default;
    // `found` is called once, later, on the main thread.
    virtual void searchForItems(const std::string& text, int limit, std::function<void(std::vector<std::string>)> found) = 0;
    virtual std::vector<std::string> localizedTitles(const std::string& item) = 0;
    virtual void performAction(const std::string& item) = 0;
    // Command name to menu path, for the menu items the search lists by their titles.
    virtual std::map<std::string, std::string> menuPaths() = 0;
};

}  // namespace quorvane
