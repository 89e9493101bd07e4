#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quorvane {

struct Alert {
    std::string message;
    std::string informativeText;
    std::vector<std::string> buttons;  // in order, the first the default; empty = one "OK"
};

struct FilePanel {
    std::string title;
    std::vector<std::string> extensions;  // matched without regard to case; empty = any
    std::string folder;                   // where it starts; empty = the desktop's choice
    std::string suggestedName;            // save panels
    std::string filterName;               // what the file type filter is called; empty = its extensions
    bool chooseMany = false;
};

class Dialogs {
public:
    virtual ~Dialogs() = default;
    // Window-modal, does not block; `done` gets the index of the chosen button.
    virtual void sheet(const Alert& alert, std::function<void(int)> done) = 0;
    // Application-modal; returns the chosen button's index.
    virtual int runModal(const Alert& alert) = 0;
    // Paths chosen, or none when cancelled.
    virtual void openPanel(const FilePanel& panel, std::function<void(std::optional<std::vector<std::string>>)> done) = 0;
    virtual void savePanel(const FilePanel& panel, std::function<void(std::optional<std::string>)> done) = 0;
};

}  // namespace quorvane
