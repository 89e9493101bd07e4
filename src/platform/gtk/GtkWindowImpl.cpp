#include "platform/gtk/GtkWindowImpl.h"

#include "platform/gtk/GtkDocumentDrop.h"
#include "platform/gtk/GtkHelpSearch.h"
#include "platform/gtk/GtkKeyRouting.h"
#include "platform/gtk/GtkMenuBar.h"
#include "platform/gtk/GtkWebViewImpl.h"

namespace quorvane {

GtkWindowImpl::GtkWindowImpl(GtkApplication* app, double width, double height) {
    // Held here too, so that the widget is there until this goes, whoever destroys it first.
    window_ = GRef<GtkWidget>(gtk_application_window_new(app));
    gtk_window_set_default_size(GTK_WINDOW(window_.get()), static_cast<int>(width), static_cast<int>(height));
    frame_ = {0, 0, width, height};
    // The window is kept when closed: hiding it leaves the delegate's pointers valid.
    gtk_window_set_hide_titlebar_when_maximized(GTK_WINDOW(window_.get()), FALSE);

    box_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    menuSlot_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    // The menu bar sits in a view port that takes its size, until a client asks for a page
    // narrower than the bar (see setContentSize).
    menuPort_ = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(menuPort_), GTK_POLICY_NEVER, GTK_POLICY_NEVER);
    gtk_scrolled_window_set_propagate_natural_width(GTK_SCROLLED_WINDOW(menuPort_), TRUE);
    gtk_scrolled_window_set_propagate_natural_height(GTK_SCROLLED_WINDOW(menuPort_), TRUE);
    GtkWidget* port = gtk_viewport_new(nullptr, nullptr);
    gtk_viewport_set_shadow_type(GTK_VIEWPORT(port), GTK_SHADOW_NONE);
    gtk_container_add(GTK_CONTAINER(port), menuSlot_);
    gtk_container_add(GTK_CONTAINER(menuPort_), port);
    gtk_box_pack_start(GTK_BOX(box_), menuPort_, FALSE, FALSE, 0);
    gtk_container_add(GTK_CONTAINER(window_.get()), box_);
    gtk_widget_show_all(box_);

    css_ = adoptGRef(gtk_css_provider_new());
    gtk_style_context_add_provider(gtk_widget_get_style_context(window_), GTK_STYLE_PROVIDER(css_.get()),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);

    routeKeysToPageFirst(
        GTK_WINDOW(window_.get()), [this]() -> GtkWidget* { return web_ ? web_->widget() : nullptr; },
        [this] { return web_ && web_->editingText(); });
    g_signal_connect(window_, "delete-event", G_CALLBACK(onDeleteEvent), this);
    g_signal_connect(window_, "window-state-event", G_CALLBACK(onWindowStateEvent), this);
    g_signal_connect(window_, "configure-event", G_CALLBACK(onConfigureEvent), this);
}

// Closing is the delegate's question; the window closes once it says so.
gboolean GtkWindowImpl::onDeleteEvent(GtkWidget*, GdkEvent*, gpointer self) {
    auto* win = static_cast<GtkWindowImpl*>(self);
    // Without a delegate, FALSE lets GTK's default destroy the widget. Otherwise TRUE keeps it,
    // and the answer, at once or later, hides it through close(). The callback holds a bare
    // pointer, so this object must still exist when the answer comes.
    if (!win->delegate_) return FALSE;
    win->delegate_->windowShouldClose([win](bool close) {
        if (close) win->close();
    });
    return TRUE;
}

// The full-screen items say what choosing them will do.
gboolean GtkWindowImpl::onWindowStateEvent(GtkWidget*, GdkEventWindowState* event, gpointer self) {
    if (event->changed_mask & GDK_WINDOW_STATE_FULLSCREEN)
        showFullScreenState(static_cast<GtkWindowImpl*>(self)->menuSlot_,
                            (event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0);
    return FALSE;
}

gboolean GtkWindowImpl::onConfigureEvent(GtkWidget* widget, GdkEventConfigure*, gpointer self) {
    auto* win = static_cast<GtkWindowImpl*>(self);
    int x, y, w, h;
    gtk_window_get_position(GTK_WINDOW(widget), &x, &y);
    gtk_window_get_size(GTK_WINDOW(widget), &w, &h);
    Rect now{double(x), double(y), double(w), double(h)};
    // setFrame stores its frame before asking GTK, so an event that lands exactly there is not
    // reported. If 800.5 wide was asked for, GTK gets 800, the values differ, and the delegate
    // hears of the real frame.
    bool moved = now.x != win->frame_.x || now.y != win->frame_.y || now.width != win->frame_.width ||
                 now.height != win->frame_.height;
    win->frame_ = now;
    if (moved && win->delegate_) win->delegate_->windowFrameChanged(now);
    // FALSE lets GTK's own configure handling run, which lays out the contents at the new size.
    return FALSE;
}

GtkWindowImpl::~GtkWindowImpl() {
    g_signal_handlers_disconnect_by_data(window_, this);
    if (GtkApplication* app = gtk_window_get_application(GTK_WINDOW(window_.get())); app && logoutInhibit_)
        gtk_application_uninhibit(app, logoutInhibit_);
    gtk_widget_destroy(window_);
}

void GtkWindowImpl::showTitle() {
    std::string shown = (edited_ ? "• " : "") + title_;
    gtk_window_set_title(GTK_WINDOW(window_.get()), shown.c_str());
}

void GtkWindowImpl::setTitle(const std::string& title) {
    title_ = title;
    showTitle();
}

void GtkWindowImpl::setEdited(bool edited) {
    if (edited_ == edited) return;
    edited_ = edited;
    showTitle();
    // The session asks before logging out while the document has unsaved changes.
    GtkApplication* app = gtk_window_get_application(GTK_WINDOW(window_.get()));
    if (!app) return;
    if (edited && !logoutInhibit_)
        logoutInhibit_ = gtk_application_inhibit(app, GTK_WINDOW(window_.get()), GTK_APPLICATION_INHIBIT_LOGOUT,
                                                 "The document has unsaved changes");
    else if (!edited && logoutInhibit_) {
        gtk_application_uninhibit(app, logoutInhibit_);
        logoutInhibit_ = 0;
    }
}

void GtkWindowImpl::setRepresentedFile(const std::optional<std::string>& path) {
    represented_ = path;
    // The title names the document; the full path is at hand where the title bar is hovered.
    g_autofree gchar* shown = path ? g_filename_display_name(path->c_str()) : nullptr;
    gtk_widget_set_tooltip_text(menuSlot_, shown);
}

void GtkWindowImpl::setContent(WebView& web) {
    auto& gtkWeb = static_cast<GtkWebViewImpl&>(web);
    // Set before syncDarkPreference, since a web view without a look of its own takes the window's
    // through this callback.
    gtkWeb.windowAppearance = [this] { return appearance_; };
    web_ = &gtkWeb;
    web_->syncDarkPreference();
    gtk_box_pack_start(GTK_BOX(box_), gtkWeb.widget(), TRUE, TRUE, 0);
    gtk_widget_show(gtkWeb.widget());
    acceptDocumentDrops(
        gtkWeb.widget(),
        [this](const std::vector<std::string>& uris) {
            return delegate_ ? delegate_->documentInDrop(uris) : std::nullopt;
        },
        [this](const std::string& path) {
            if (delegate_) delegate_->filesDropped({path});
        });
}

void GtkWindowImpl::setMenuBar(const MenuItem& bar) {
    g_autoptr(GList) children = gtk_container_get_children(GTK_CONTAINER(menuSlot_));
    for (GList* c = children; c; c = c->next) gtk_widget_destroy(GTK_WIDGET(c->data));
    if (!renderMenuBar) return;
    if (GtkWidget* rendered = renderMenuBar(bar, *this)) {
        gtk_box_pack_start(GTK_BOX(menuSlot_), rendered, FALSE, FALSE, 0);
        gtk_widget_show_all(rendered);
    }
}

void GtkWindowImpl::setFrame(const Rect& frame) {
    frame_ = frame;
    gtk_window_move(GTK_WINDOW(window_.get()), static_cast<int>(frame.x), static_cast<int>(frame.y));
    gtk_window_resize(GTK_WINDOW(window_.get()), std::max(1, int(frame.width)), std::max(1, int(frame.height)));
}

void GtkWindowImpl::setContentSize(double width, double height) {
    // A client emulating a small screen gets a page of that width: the menu bar is cut at the
    // window's edge rather than holding the window wider.
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(menuPort_), GTK_POLICY_EXTERNAL, GTK_POLICY_NEVER);
    // Whatever the window holds besides the web view (the menu bar) keeps its size.
    int windowWidth = 0, windowHeight = 0;
    gtk_window_get_size(GTK_WINDOW(window_.get()), &windowWidth, &windowHeight);
    int extraWidth = 0, extraHeight = 0;
    if (web_ && gtk_widget_get_realized(web_->widget())) {
        extraWidth = std::max(0, windowWidth - gtk_widget_get_allocated_width(web_->widget()));
        extraHeight = std::max(0, windowHeight - gtk_widget_get_allocated_height(web_->widget()));
    } else if (gtk_widget_get_realized(menuSlot_)) {
        extraHeight = gtk_widget_get_allocated_height(menuSlot_);
    }
    int w = std::max(1, static_cast<int>(width)), h = std::max(1, static_cast<int>(height));
    gtk_window_resize(GTK_WINDOW(window_.get()), w + extraWidth, h + extraHeight);
}

void GtkWindowImpl::center() {
    GdkDisplay* display = gdk_display_get_default();
    GdkMonitor* monitor = display ? gdk_display_get_primary_monitor(display) : nullptr;
    // Some displays name no primary monitor; the first one stands in.
    if (!monitor && display) monitor = gdk_display_get_monitor(display, 0);
    if (!monitor) return;
    GdkRectangle area;
    gdk_monitor_get_workarea(monitor, &area);
    double x = area.x + (area.width - frame_.width) / 2;
    double y = area.y + (area.height - frame_.height) / 2;
    // A 2000 wide frame on a 1920 wide area at 0 gives x = -40, which is raised to 0 so the
    // window's top left corner stays within the work area.
    setFrame({std::max<double>(area.x, x), std::max<double>(area.y, y), frame_.width, frame_.height});
}

void GtkWindowImpl::present() {
    gtk_widget_show(window_);
    gtk_window_present(GTK_WINDOW(window_.get()));
}

namespace {

// Tells the window, and through it the web view, that it has the focus.
gboolean focusWithoutAsking(gpointer window) {
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
    if (!gdk) return G_SOURCE_REMOVE;
    GdkEvent* focus = gdk_event_new(GDK_FOCUS_CHANGE);
    focus->focus_change.window = GDK_WINDOW(g_object_ref(gdk));
    focus->focus_change.send_event = TRUE;
    focus->focus_change.in = TRUE;
    gtk_widget_send_focus_change(GTK_WIDGET(window), focus);
    gdk_event_free(focus);
    return G_SOURCE_REMOVE;
}

}  // namespace

// The desktop's focus stays where it is, while the page behaves as in a focused window, as a
// headless browser's page does (`:focus` matches, document.hasFocus() is true): once the window
// is mapped, GTK is told of a focus it never asked the window manager for, and told again after
// each focus-out of the display, which a window that never had the focus is not concerned by.
void GtkWindowImpl::showWithoutFocus() {
    gtk_window_set_accept_focus(GTK_WINDOW(window_.get()), FALSE);
    g_signal_connect(window_, "map-event", G_CALLBACK(+[](GtkWidget* window, GdkEvent*, gpointer) -> gboolean {
        focusWithoutAsking(window);
        return FALSE;
    }), nullptr);
    g_signal_connect_after(window_, "focus-out-event", G_CALLBACK(+[](GtkWidget* window, GdkEvent*, gpointer) -> gboolean {
        g_idle_add_full(G_PRIORITY_DEFAULT, focusWithoutAsking, g_object_ref(window), g_object_unref);
        return FALSE;
    }), nullptr);
    gtk_widget_show(window_);
    if (web_) gtk_widget_grab_focus(web_->widget());
}

void GtkWindowImpl::close() {
    // A window already hidden returns here, so the delegate hears windowDidClose once per closing.
    if (!gtk_widget_get_visible(window_)) return;
    gtk_widget_hide(window_);
    if (delegate_) delegate_->windowDidClose();
}

bool GtkWindowImpl::isVisible() const { return gtk_widget_get_visible(window_); }

void GtkWindowImpl::minimize() { gtk_window_iconify(GTK_WINDOW(window_.get())); }

void GtkWindowImpl::zoom() {
    if (gtk_window_is_maximized(GTK_WINDOW(window_.get()))) gtk_window_unmaximize(GTK_WINDOW(window_.get()));
    else gtk_window_maximize(GTK_WINDOW(window_.get()));
}

void GtkWindowImpl::toggleFullScreen() {
    GdkWindow* gdk = gtk_widget_get_window(window_);
    bool full = gdk && (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_FULLSCREEN);
    if (full) gtk_window_unfullscreen(GTK_WINDOW(window_.get()));
    else gtk_window_fullscreen(GTK_WINDOW(window_.get()));
}

Json GtkWindowImpl::gateMenuBar() const { return describeRenderedMenuBar(menuSlot_); }

std::string GtkWindowImpl::gateKeyLabel(const MenuItem& item) const { return acceleratorLabel(item); }

bool GtkWindowImpl::gateChooseMenuItem(const std::string& path) { return activateRenderedMenuItem(menuSlot_, path); }

void GtkWindowImpl::gateHelpSearch(const std::string& text, std::function<void(Json)> done) {
    GtkHelpSearch::forWindow(*this).gateType(text, std::move(done));
}

bool GtkWindowImpl::gateHelpChoose(size_t index) { return GtkHelpSearch::forWindow(*this).gateChoose(index); }

Json GtkWindowImpl::gatePopups() const {
    auto open = openRenderedMenu(menuSlot_);
    auto& self = const_cast<GtkWindowImpl&>(*this);
    return {{"palette", GtkHelpSearch::forWindow(self).gateState()}, {"openMenu", open ? Json(*open) : Json(nullptr)}};
}

void GtkWindowImpl::setBackgroundColor(const Color& color) {
    if (background_ && *background_ == color) return;
    background_ = color;
    std::string css = "window, window.background { background-color: " + color.hex() + "; }";
    // Loading replaces the provider's earlier rules, so colors don't pile up; -1 means the text
    // ends at its null byte.
    gtk_css_provider_load_from_data(css_, css.c_str(), -1, nullptr);
}

void GtkWindowImpl::setAppearance(const std::string& appearance) {
    if (appearance_ == appearance) return;
    // Stored before the sync below, because the web view may read it back through
    // windowAppearance.
    appearance_ = appearance;
    // GTK 3 has one dark preference per process; this process has one window, and its web
    // view, when it has a look of its own, decides it.
    if (web_) web_->syncDarkPreference();
    else g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", appearance == "dark", nullptr);
}

}  // namespace quorvane
