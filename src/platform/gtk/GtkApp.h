#pragma once
#include <gtk/gtk.h>

#include "platform/Application.h"
#include "platform/gtk/GRef.h"

namespace quorvane {

// The application id: the GApplication's name on the bus, the Wayland app id, the X11 window
// class and the desktop file's name and StartupWMClass, so the desktop ties windows to the launcher.
inline constexpr char applicationId[] = "korrin.quorvane";

// GtkApplication "korrin.quorvane": its loop, the desktop's "open" and the process-wide input hook.
class GtkApp : public Application {
public:
    GtkApp(bool unique, std::vector<std::string> files);
    ~GtkApp() override;

    int run(ApplicationDelegate& delegate) override;
    void terminate(bool force) override;
    void setAccessory(bool accessory) override;
    void activate() override;
    void installInputMonitor(std::function<void()> onInput) override;
    bool shiftHeld() const override;
    void showAbout(const std::string& version) override;
    void setItemSearchHandler(ItemSearchHandler* handler) override;
    void notify(const std::string& id, const std::string& title, const std::string& body) override;
    std::unique_ptr<Window> makeWindow(double width, double height) override;
    std::unique_ptr<WebView> makeWebView(const WebViewConfig& config) override;

    GtkApplication* application() const { return app_; }
    GtkWindow* mainWindow() const { return main_; }

private:
    static void onActivate(GApplication* application, gpointer self);
    static void onOpen(GApplication* application, GFile** files, int count, const char* hint, gpointer self);
    static void onEvent(GdkEvent* event, gpointer self);
    void launchOnce();
    GRef<GtkApplication> app_;
    ApplicationDelegate* delegate_ = nullptr;
    std::vector<std::string> files_;
    std::function<void()> onInput_;
    GtkWindow* main_ = nullptr;
    bool launched_ = false;
    bool accessory_ = false;
    ItemSearchHandler* search_ = nullptr;
    GtkAboutDialog* about_ = nullptr;
};

}  // namespace quorvane
