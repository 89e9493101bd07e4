#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/Color.h"
#include "platform/MenuItem.h"

namespace quorvane {

struct Rect {
    double x = 0, y = 0, width = 0, height = 0;
};

// What the window reports. Implemented by the application delegate.
class WindowDelegate {
public:
    virtual ~WindowDelegate() = default;
    // The user asked to close it; answer through `decide` (true closes).
    virtual void windowShouldClose(std::function<void(bool)> decide) { decide(true); }
    // A menu item of the installed bar was chosen.
    virtual void menuItemChosen(const MenuItem& item) {}
    // A menu of the bar opened or closed (tracking).
    virtual void menuTracking(bool open) {}
    // A submenu whose item names a `menuDelegate` is about to open. Items returned replace
    // the submenu's contents (the recent documents fill theirs this way).
    virtual std::optional<std::vector<MenuItem>> menuWillOpen(const MenuItem& menu) { return std::nullopt; }
    // The user moved or resized it.
    virtual void windowFrameChanged(const Rect& frame) {}
    // Files dropped on the window.
    virtual void filesDropped(const std::vector<std::string>& paths) {}
    // Whether a drag over the web view, given its URI list, is a document for the application
    // rather than a drop for the page: the document's path, or none.
    virtual std::optional<std::string> documentInDrop(const std::vector<std::string>& uris) { return std::nullopt; }
    // The window has closed (hidden; the object stays).
    virtual void windowDidClose() {}
};

class WebView;

class Window {
public:
    virtual ~Window() = default;

    virtual void setDelegate(WindowDelegate* delegate) = 0;
    virtual void setTitle(const std::string& title) = 0;
    virtual std::string title() const = 0;
    // The edited mark, kept as a flag for callers and shown in the displayed title.
    virtual void setEdited(bool edited) = 0;
    virtual bool isEdited() const = 0;
    virtual void setRepresentedFile(const std::optional<std::string>& path) = 0;
    virtual std::optional<std::string> representedFile() const = 0;

    // Places the web view so it fills the content area under the menu bar.
    virtual void setContent(WebView& web) = 0;
    virtual void setMenuBar(const MenuItem& bar) = 0;

    virtual Rect frame() const = 0;
    virtual void setFrame(const Rect& frame) = 0;
    // Resizes the window so the web view under the menu bar gets width × height.
    virtual void setContentSize(double width, double height) = 0;
    virtual void center() = 0;
    virtual void present() = 0;
    virtual void showWithoutFocus() = 0;
    virtual void close() = 0;
    virtual bool isVisible() const = 0;
    virtual void minimize() {}
    // Maximises, or restores a maximised window.
    virtual void zoom() {}
    virtual void toggleFullScreen() {}

    // Development gates only: the rendered menu bar and Help search as the desktop shows them
    // (none where there is nothing rendered), and driving them as the user would.
    virtual Json gateMenuBar() const { return nullptr; }
    // The label the desktop shows for `item`'s key ("Shift+Ctrl+S"), empty for none.
    virtual std::string gateKeyLabel(const MenuItem& item) const { return ""; }
    virtual bool gateChooseMenuItem(const std::string& path) { return false; }
    virtual void gateHelpSearch(const std::string& text, std::function<void(Json)> done) { done(nullptr); }
    virtual bool gateHelpChoose(size_t index) { return false; }
    // What pops up over the window: {"palette": {"open", "text", "rows"}, "openMenu": the title of
    // the bar's open top-level menu or null}.
    virtual Json gatePopups() const { return nullptr; }

    virtual void setBackgroundColor(const Color& color) = 0;
    virtual std::optional<Color> backgroundColor() const = 0;
    // "dark" or "light".
    virtual void setAppearance(const std::string& appearance) = 0;
    virtual std::string appearance() const = 0;
};

}  // namespace quorvane
