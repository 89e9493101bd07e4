/*
 * Wraps one GTK window that stacks a menu bar slot above a web view. GTK's signals for closing,
 * moving and resizing come in with the object as their user data, and what they mean goes on to
 * the delegate. The close method hides the widget instead of destroying it, so the object can be
 * presented again. The menu renderer has to be installed before a menu bar is set, or the slot
 * stays empty.
 */
#pragma once
#include <gtk/gtk.h>

#include "platform/ItemSearch.h"
#include "platform/Window.h"
#include "platform/gtk/GRef.h"

namespace quorvane {

class GtkWebViewImpl;

// The one application window: a menu bar slot above the web view.
class GtkWindowImpl : public Window {
public:
    GtkWindowImpl(GtkApplication* app, double width, double height);
    ~GtkWindowImpl() override;

    GtkWidget* widget() const { return window_; }
    GtkWidget* menuBarSlot() const { return menuSlot_; }
    WindowDelegate* delegate() const { return delegate_; }

    void setDelegate(WindowDelegate* delegate) override { delegate_ = delegate; }
    void setTitle(const std::string& title) override;
    std::string title() const override { return title_; }
    void setEdited(bool edited) override;
    bool isEdited() const override { return edited_; }
    void setRepresentedFile(const std::optional<std::string>& path) override;
    std::optional<std::string> representedFile() const override { return represented_; }
    void setContent(WebView& web) override;
    void setMenuBar(const MenuItem& bar) override;
    Rect frame() const override { return frame_; }
    void setFrame(const Rect& frame) override;
    // Sizes the page, not the window: with a menu bar 30 high above a realized web view, asking
    // for 400 by 600 resizes the window to 400 by 630.
    void setContentSize(double width, double height) override;
    void center() override;
    void present() override;
    void showWithoutFocus() override;
    void close() override;
    bool isVisible() const override;
    void minimize() override;
    void zoom() override;
    void toggleFullScreen() override;
    Json gateMenuBar() const override;
    std::string gateKeyLabel(const MenuItem& item) const override;
    bool gateChooseMenuItem(const std::string& path) override;
    void gateHelpSearch(const std::string& text, std::function<void(Json)> done) override;
    bool gateHelpChoose(size_t index) override;
    Json gatePopups() const override;
    void setBackgroundColor(const Color& color) override;
    std::optional<Color> backgroundColor() const override { return background_; }
    void setAppearance(const std::string& appearance) override;
    std::string appearance() const override { return appearance_; }

    // Installs a renderer for the menu bar tree (the menus bring theirs).
    std::function<GtkWidget*(const MenuItem&, GtkWindowImpl&)> renderMenuBar;
    // Serves the Help menu's search; not owned.
    ItemSearchHandler* itemSearch = nullptr;

private:
    static gboolean onDeleteEvent(GtkWidget* widget, GdkEvent* event, gpointer self);
    static gboolean onConfigureEvent(GtkWidget* widget, GdkEventConfigure* event, gpointer self);
    static gboolean onWindowStateEvent(GtkWidget* widget, GdkEventWindowState* event, gpointer self);
    // Puts the edited mark in front of the shown text only, so title() still returns the plain
    // name.
    void showTitle();
    GRef<GtkWidget> window_;
    // These three are borrowed: the widget tree under window_ owns them.
    GtkWidget* box_;
    GtkWidget* menuSlot_;
    GtkWidget* menuPort_;
    GRef<GtkCssProvider> css_;
    GtkWebViewImpl* web_ = nullptr;
    WindowDelegate* delegate_ = nullptr;
    std::string title_;
    bool edited_ = false;
    guint logoutInhibit_ = 0;  // held while the document has unsaved changes
    std::optional<std::string> represented_;
    // setFrame stores its request here first, so a configure event that reports the very same
    // numbers does not reach the delegate.
    Rect frame_;
    std::optional<Color> background_;
    std::string appearance_ = "light";
};

}  // namespace quorvane
