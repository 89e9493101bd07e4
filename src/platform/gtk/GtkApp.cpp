/*
 * Wraps one GTK application: GLib's "activate" and "open" signals become calls on the delegate,
 * and the window and web view are made here. run() sets the delegate and hands the starting files
 * to GLib, which answers with one of the two signals; both pass through launchOnce(), so the
 * delegate's launch comes before its files. The signals and the event hook carry this object as
 * bare data, which the destructor undoes. main_ is a borrowed pointer to the window made last,
 * shared by activation, the taskbar hints and the About window. The item search handler must be
 * set before makeWindow(), which reads it.
 */
#include "platform/gtk/GtkApp.h"

#include "platform/gtk/GtkMenuBar.h"
#include "platform/gtk/GtkWebViewImpl.h"
#include "platform/gtk/GtkWindowImpl.h"

namespace quorvane {

GtkApp::GtkApp(bool unique, std::vector<std::string> files) : files_(std::move(files)) {
    GApplicationFlags flags = G_APPLICATION_HANDLES_OPEN;
    // A non-unique start runs as an instance of its own instead of passing its files to one
    // already running.
    if (!unique) flags = GApplicationFlags(flags | G_APPLICATION_NON_UNIQUE);
    // The new application comes with a reference, which is taken over; the plain GRef constructor
    // would add a second that nobody drops.
    app_ = adoptGRef(gtk_application_new(applicationId, flags));
    g_signal_connect(app_, "activate", G_CALLBACK(onActivate), this);
    g_signal_connect(app_, "open", G_CALLBACK(onOpen), this);
}

void GtkApp::onActivate(GApplication*, gpointer self) { static_cast<GtkApp*>(self)->launchOnce(); }

void GtkApp::onOpen(GApplication*, GFile** files, int count, const char*, gpointer self) {
    auto* app = static_cast<GtkApp*>(self);
    // GLib emits "open" in place of "activate" when there are files, so a first start with files
    // has to launch here.
    app->launchOnce();
    std::vector<std::string> paths;
    for (int i = 0; i < count; ++i) {
        g_autofree char* path = g_file_get_path(files[i]);
        // A file with no local path, such as a web address, gives null and is skipped; if none is
        // left, the delegate is not called.
        if (path) paths.emplace_back(path);
    }
    if (app->delegate_ && !paths.empty()) app->delegate_->applicationOpenFiles(paths);
}

namespace {

void handleAsUsual(GdkEvent* event, gpointer) { gtk_main_do_event(event); }

}  // namespace

GtkApp::~GtkApp() {
    g_signal_handlers_disconnect_by_data(app_, this);
    // onEvent has this object as its data, so a handler that needs no object takes its place.
    if (onInput_) gdk_event_handler_set(handleAsUsual, nullptr, nullptr);
    if (about_) gtk_widget_destroy(GTK_WIDGET(about_));
}

void GtkApp::launchOnce() {
    if (launched_) {
        if (main_) gtk_window_present(main_);
        return;
    }
    // Set before the delegate runs, so an activation during its launch presents the window instead
    // of launching again.
    launched_ = true;
    // The application stays while its one window is hidden; quitting is the delegate's call.
    g_application_hold(G_APPLICATION(app_.get()));
    if (delegate_) delegate_->applicationDidFinishLaunching();
}

int GtkApp::run(ApplicationDelegate& delegate) {
    delegate_ = &delegate;
    std::vector<char*> argv;
    static char program[] = "quorvane";
    argv.push_back(program);
    for (auto& file : files_) argv.push_back(file.data());
    argv.push_back(nullptr);
    // The count leaves out the closing null: two files make four entries and a count of 3. The
    // pointers lead into files_, which must not change during the run.
    int status = g_application_run(G_APPLICATION(app_.get()), int(argv.size() - 1), argv.data());
    delegate_ = nullptr;
    return status;
}

void GtkApp::terminate(bool force) {
    if (force || !delegate_) {
        g_application_quit(G_APPLICATION(app_.get()));
        return;
    }
    // Quitting waits for the delegate's answer; false leaves the loop running.
    delegate_->applicationShouldTerminate([this](bool quit) {
        if (quit) g_application_quit(G_APPLICATION(app_.get()));
    });
}

void GtkApp::setAccessory(bool accessory) {
    // Kept even with no window yet; makeWindow() applies it.
    accessory_ = accessory;
    if (main_) {
        gtk_window_set_skip_taskbar_hint(main_, accessory);
        gtk_window_set_skip_pager_hint(main_, accessory);
    }
}

void GtkApp::activate() {
    if (main_) gtk_window_present(main_);
}

void GtkApp::installInputMonitor(std::function<void()> onInput) {
    onInput_ = std::move(onInput);
    gdk_event_handler_set(onEvent, this, nullptr);
}

// Sees every event of the process before GTK handles it as usual.
void GtkApp::onEvent(GdkEvent* event, gpointer self) {
    auto* app = static_cast<GtkApp*>(self);
    GdkEventType type = gdk_event_get_event_type(event);
    // A double click counts as two inputs: GDK's extra double-press event has its own type and is
    // not matched.
    if ((type == GDK_BUTTON_PRESS || type == GDK_KEY_PRESS) && app->onInput_) app->onInput_();
    // The hook replaced GTK's own handler, so without this call no event would reach a widget.
    gtk_main_do_event(event);
}

bool GtkApp::shiftHeld() const {
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return false;
    GdkKeymap* keymap = gdk_keymap_get_for_display(display);
    return (gdk_keymap_get_modifier_state(keymap) & GDK_SHIFT_MASK) != 0;
}

void GtkApp::showAbout(const std::string& version) {
    // One About window: asking again brings it forward.
    if (!about_) {
        static const char* authors[] = {"Korrin", nullptr};
        static const char* builtWith[] = {"GTK https://www.gtk.org/", "WebKitGTK https://webkitgtk.org/",
                                          "GLib https://docs.gtk.org/glib/", "JSON for Modern C++ https://json.nlohmann.me/",
                                          nullptr};
        about_ = GTK_ABOUT_DIALOG(gtk_about_dialog_new());
        gtk_about_dialog_set_program_name(about_, "Quorvane");
        gtk_about_dialog_set_comments(about_, "A native home for the Quorvane 3D modelling page.");
        gtk_about_dialog_set_logo_icon_name(about_, applicationId);
        gtk_about_dialog_set_copyright(about_, "\u00a9 2026 Korrin");
        gtk_about_dialog_set_website(about_, "https://quorvane.example/");
        gtk_about_dialog_set_website_label(about_, "quorvane.example");
        gtk_about_dialog_set_license_type(about_, GTK_LICENSE_CUSTOM);
        gtk_about_dialog_set_license(about_, "Proprietary software. All rights reserved: not to be copied, changed or "
                                             "passed on except as Korrin allows in writing.");
        gtk_about_dialog_set_wrap_license(about_, TRUE);
        gtk_about_dialog_set_authors(about_, authors);
        gtk_about_dialog_add_credit_section(about_, "Built with", builtWith);
        // Hidden, not destroyed, so about_ stays valid for the next request.
        g_signal_connect(about_, "response", G_CALLBACK(+[](GtkDialog* dialog, int, gpointer) { gtk_widget_hide(GTK_WIDGET(dialog)); }), nullptr);
        // This handler returns TRUE, which stops GTK's default of destroying the closed window.
        g_signal_connect(about_, "delete-event", G_CALLBACK(gtk_widget_hide_on_delete), nullptr);
    }
    gtk_about_dialog_set_version(about_, version.c_str());
    gtk_window_set_transient_for(GTK_WINDOW(about_), main_);
    gtk_window_present(GTK_WINDOW(about_));
}

void GtkApp::notify(const std::string& id, const std::string& title, const std::string& body) {
    g_autoptr(GNotification) notification = g_notification_new(title.c_str());
    g_notification_set_body(notification, body.c_str());
    // A later notification with the same id replaces this one.
    g_application_send_notification(G_APPLICATION(app_.get()), id.c_str(), notification);
}

void GtkApp::setItemSearchHandler(ItemSearchHandler* handler) { search_ = handler; }

std::unique_ptr<Window> GtkApp::makeWindow(double width, double height) {
    auto window = std::make_unique<GtkWindowImpl>(app_, width, height);
    window->renderMenuBar = renderGtkMenuBar;
    window->itemSearch = search_;
    main_ = GTK_WINDOW(window->widget());
    // Must follow the setting of main_, or an accessory state chosen earlier would miss the new
    // window.
    setAccessory(accessory_);
    return window;
}

std::unique_ptr<WebView> GtkApp::makeWebView(const WebViewConfig& config) {
    return std::make_unique<GtkWebViewImpl>(config);
}

}  // namespace quorvane
