#pragma once
#include <gtk/gtk.h>

#include "platform/Dialogs.h"

namespace quorvane {

// Message dialogs and the portal-aware file choosers, attached to the main window.
class GtkDialogs : public Dialogs {
public:
    std::function<GtkWindow*()> parent;

    void sheet(const Alert& alert, std::function<void(int)> done) override;
    int runModal(const Alert& alert) override;
    void openPanel(const FilePanel& panel, std::function<void(std::optional<std::vector<std::string>>)> done) override;
    void savePanel(const FilePanel& panel, std::function<void(std::optional<std::string>)> done) override;
};

}  // namespace quorvane
