#pragma once
#include <gio/gio.h>

#include "platform/Workspace.h"
#include "platform/gtk/GRef.h"

namespace quorvane {

// The desktop around the application: links, applications, recent files and the system's
// dark preference (the desktop portal's "color-scheme", else the GTK theme's preference).
class GtkWorkspace : public Workspace {
public:
    explicit GtkWorkspace(bool isDevBuild);
    ~GtkWorkspace() override;

    bool openURL(const std::string& url) override;
    std::vector<std::string> findApplications(const std::string& desktopId) override;
    bool openFileWithApplication(const std::string& file, const std::string& application,
                                 std::string* error = nullptr) override;
    void noteRecentDocument(const std::string& path) override;
    void clearRecentDocuments() override;
    bool systemIsDark() const override;
    void observeSystemAppearance(std::function<void()> changed) override;

private:
    // The theme's name changed (the settings object), or the portal announced a setting.
    static void onThemeName(GObject* settings, GParamSpec* property, gpointer self);
    static void onPortalSignal(GDBusProxy* proxy, const char* sender, const char* signal, GVariant* params, gpointer self);
    void readPortal();
    bool isDevBuild_;
    GRef<GDBusProxy> portal_;
    std::optional<bool> portalDark_;
    bool themeDark_ = false;
    bool preferDark_ = false;  // the settings' own preference, read before the window changed it
    std::function<void()> changed_;
};

}  // namespace quorvane
