#include "platform/gtk/GtkApp.h"

#include "platform/gtk/GtkMenuBar.h"
#include "platform/gtk/GtkWebViewImpl.h"
#include "platform/gtk/GtkWindowImpl.h"

namespace quorvane {

GtkApp::GtkApp(bool unique, std::vector<std::string> files) : files_(std::move(files)) {
    GApplicationFlags flags = G_APPLICATION_HANDLES_OPEN;
    if (!unique) flags = GApplicationFlags(flags | G_APPLICATION_NON_UNIQUE);
    app_ = gtk_application_new(applicationId, flags);
    g_signal_connect(app_, "activate", G_CALLBACK(onActivate), this);
    g_signal_connect(app_, "open", G_CALLBACK(onOpen), this);
}

void GtkApp::onActivate(GApplication*, gpointer self) { static_cast<GtkApp*>(self)->launchOnce(); }

void GtkApp::onOpen(GApplication*, GFile** files, int count, const char*, gpointer self) {
    auto* app = static_cast<GtkApp*>(self);
    app->launchOnce();
    std::vector<std::string> paths;
    for (int i = 0; i < count; ++i) {
        if (char* path = g_file_get_path(files[i])) {
            paths.emplace_back(path);
            g_free(path);
        }
    }
    if (app->delegate_ && !paths.empty()) app->delegate_->applicationOpenFiles(paths);
}

GtkApp::~GtkApp() { g_object_unref(app_); }

void GtkApp::launchOnce() {
    if (launched_) {
        if (main_) gtk_window_present(main_);
        return;
    }
    launched_ = true;
    // The application stays while its one window is hidden; quitting is the delegate's call.
    g_application_hold(G_APPLICATION(app_));
    if (delegate_) delegate_->applicationDidFinishLaunching();
}

int GtkApp::run(ApplicationDelegate& delegate) {
    delegate_ = &delegate;
    std::vector<char*> argv;
    static char program[] = "quorvane";
    argv.push_back(program);
    for (auto& file : files_) argv.push_back(file.data());
    argv.push_back(nullptr);
    int status = g_application_run(G_APPLICATION(app_), int(argv.size() - 1), argv.data());
    delegate_ = nullptr;
    return status;
}

void GtkApp::terminate(bool force) {
    if (force || !delegate_) {
        g_application_quit(G_APPLICATION(app_));
        return;
    }
    delegate_->applicationShouldTerminate([this](bool quit) {
        if (quit) g_application_quit(G_APPLICATION(app_));
    });
}

void GtkApp::setAccessory(bool accessory) {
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
    if ((type == GDK_BUTTON_PRESS || type == GDK_KEY_PRESS) && app->onInput_) app->onInput_();
    gtk_main_do_event(event);
}

bool GtkApp::shiftHeld() const {
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return false;
    GdkKeymap* keymap = gdk_keymap_get_for_display(display);
    return (gdk_keymap_get_modifier_state(keymap) & GDK_SHIFT_MASK) != 0;
}

void GtkApp::showAbout(const std::string& version) {
    gtk_show_about_dialog(main_, "program-name", "Quorvane", "version", version.c_str(), "comments",
                          "A native home for the Quorvane 3D modelling page.", "logo-icon-name", "korrin.quorvane",
                          nullptr);
}

void GtkApp::setItemSearchHandler(ItemSearchHandler* handler) { search_ = handler; }

std::unique_ptr<Window> GtkApp::makeWindow(double width, double height) {
    auto window = std::make_unique<GtkWindowImpl>(app_, width, height);
    window->renderMenuBar = renderGtkMenuBar;
    window->itemSearch = search_;
    main_ = GTK_WINDOW(window->widget());
    setAccessory(accessory_);
    return window;
}

std::unique_ptr<WebView> GtkApp::makeWebView(const WebViewConfig& config) {
    return std::make_unique<GtkWebViewImpl>(config);
}

}  // namespace quorvane
