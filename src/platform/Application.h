#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quorvane {

class Window;
class ItemSearchHandler;
class WebView;
struct WebViewConfig;

// What the application delegate hears from the desktop application object.
class ApplicationDelegate {
public:
    virtual ~ApplicationDelegate() = default;
    virtual void applicationDidFinishLaunching() = 0;
    // Files handed to the application by the desktop ("Open With").
    virtual void applicationOpenFiles(const std::vector<std::string>& paths) {}
    // Quit was asked for; answer through `decide` (true terminates).
    virtual void applicationShouldTerminate(std::function<void(bool)> decide) { decide(true); }
};

// The desktop application: its loop, its windows and its process-wide hooks.
class Application {
public:
    virtual ~Application() = default;
    // Runs the loop; returns when it ends.
    virtual int run(ApplicationDelegate& delegate) = 0;
    // Ends the loop after the delegate agrees (or at once when `force`).
    virtual void terminate(bool force = false) = 0;
    // Regular = shown in the task bar; accessory = skip taskbar and pager.
    virtual void setAccessory(bool accessory) = 0;
    virtual void activate() = 0;
    // Called for every button press and key press the process sees.
    virtual void installInputMonitor(std::function<void()> onInput) = 0;
    virtual bool shiftHeld() const = 0;
    // The desktop's about window for this application.
    virtual void showAbout(const std::string& version) {}
    // A desktop notification; a later one with the same `id` takes its place.
    virtual void notify(const std::string& id, const std::string& title, const std::string& body) {}
    // The Help menu's search asks this handler for topics; it is not owned.
    virtual void setItemSearchHandler(ItemSearchHandler* handler) {}

    virtual std::unique_ptr<Window> makeWindow(double width, double height) = 0;
    virtual std::unique_ptr<WebView> makeWebView(const WebViewConfig& config) = 0;
};

}  // namespace quorvane
