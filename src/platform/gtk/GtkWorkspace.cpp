/*
 * Answers whether the desktop is dark, and opens links, files and recent documents through GIO and
 * GTK. Darkness has two sources: the settings portal, asked once at construction and then followed
 * by signal, and the GTK theme, which decides when the portal has no preference. Both signal
 * handlers compare the combined answer before and after their update, so the observer hears only
 * of real changes. Recent documents are added and cleared under the same application name, which
 * is what ties the two together.
 */
#include "platform/gtk/GtkWorkspace.h"
#include "platform/gtk/GtkSeatless.h"

#include <gio/gdesktopappinfo.h>
#include <gtk/gtk.h>
#include <sys/stat.h>

namespace quorvane {

namespace {

// 0 no preference, 1 dark, 2 light.
std::optional<bool> darkFromColorScheme(GVariant* value) {
    // An empty result means no preference and leaves the decision to the theme.
    if (!value) return std::nullopt;
    // The older "Read" wraps the value in one more variant than "SettingChanged" does.
    g_autoptr(GVariant) inner = g_variant_ref(value);
    // Each turn peels one layer and frees it. A "Read" reply still holding a variant around uint32
    // 1 takes one turn; a "SettingChanged" value that is already uint32 1 takes none. Both give
    // true.
    while (g_variant_is_of_type(inner, G_VARIANT_TYPE_VARIANT)) {
        g_autoptr(GVariant) outer = g_steal_pointer(&inner);
        inner = g_variant_get_variant(outer);
    }
    std::optional<bool> out;
    // The type is checked first because g_variant_get_uint32 may only be called on a uint32.
    // Another type, or a number other than 1 and 2, counts as no preference.
    if (g_variant_is_of_type(inner, G_VARIANT_TYPE_UINT32)) {
        guint32 scheme = g_variant_get_uint32(inner);
        if (scheme == 1) out = true;
        else if (scheme == 2) out = false;
    }
    return out;
}

}  // namespace

GtkWorkspace::GtkWorkspace(bool isDevBuild) : isDevBuild_(isDevBuild) {
    // The theme's own preference is read before the window's look changes it.
    GtkSettings* settings = gtk_settings_get_default();
    if (settings) {
        gboolean prefer = FALSE;
        g_autofree gchar* theme = nullptr;
        g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer, "gtk-theme-name", &theme, nullptr);
        preferDark_ = prefer;
        // Either sign is enough: a theme named "Adwaita-dark" counts as dark even with the
        // preference off.
        themeDark_ = prefer || (theme && g_str_has_suffix(theme, "-dark"));
        // The window's own look writes the dark preference, so only the theme's name is
        // watched: desktops without the portal switch to a "-dark" theme.
        g_signal_connect(settings, "notify::gtk-theme-name", G_CALLBACK(onThemeName), this);
    }
    // Creating the proxy does not start the portal service. Without a session bus the result is
    // null, and the theme alone decides.
    portal_ = adoptGRef(g_dbus_proxy_new_for_bus_sync(G_BUS_TYPE_SESSION, G_DBUS_PROXY_FLAGS_DO_NOT_AUTO_START_AT_CONSTRUCTION,
                                            nullptr, "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
                                            "org.freedesktop.portal.Settings", nullptr, nullptr));
    if (portal_) {
        readPortal();
        g_signal_connect(portal_, "g-signal", G_CALLBACK(onPortalSignal), this);
    }
}

void GtkWorkspace::onThemeName(GObject* settings, GParamSpec*, gpointer self) {
    auto* ws = static_cast<GtkWorkspace*>(self);
    g_autofree gchar* name = nullptr;
    g_object_get(settings, "gtk-theme-name", &name, nullptr);
    // The preference read at construction still counts, so if it was on, a switch to a light theme
    // leaves this true.
    bool dark = ws->preferDark_ || (name && g_str_has_suffix(name, "-dark"));
    bool was = ws->systemIsDark();
    ws->themeDark_ = dark;
    // While the portal states a preference, a theme change does not alter the combined answer, so
    // nothing is reported.
    if (ws->systemIsDark() != was && ws->changed_) ws->changed_();
}

void GtkWorkspace::onPortalSignal(GDBusProxy*, const char*, const char* signal, GVariant* params, gpointer self) {
    if (g_strcmp0(signal, "SettingChanged") != 0) return;
    const char* ns = nullptr;
    const char* key = nullptr;
    g_autoptr(GVariant) value = nullptr;
    // The two strings are borrowed from params and last only as long as it does; the value is a
    // new reference, released on return.
    g_variant_get(params, "(&s&sv)", &ns, &key, &value);
    auto* ws = static_cast<GtkWorkspace*>(self);
    // The signal is sent for every setting the portal offers, so other namespaces and keys are
    // passed over.
    if (g_strcmp0(ns, "org.freedesktop.appearance") == 0 && g_strcmp0(key, "color-scheme") == 0) {
        bool was = ws->systemIsDark();
        ws->portalDark_ = darkFromColorScheme(value);
        if (ws->systemIsDark() != was && ws->changed_) ws->changed_();
    }
}

GtkWorkspace::~GtkWorkspace() {
    // The settings object belongs to GTK and outlives this one, so a handler left connected would
    // be called with a dangling pointer.
    if (GtkSettings* settings = gtk_settings_get_default()) g_signal_handlers_disconnect_by_data(settings, this);
    if (portal_) g_signal_handlers_disconnect_by_data(portal_, this);
}

void GtkWorkspace::readPortal() {
    // This blocks the caller, so the wait is capped at 500 milliseconds. On a timeout or an absent
    // service, portalDark_ keeps its earlier value, which is empty during construction.
    g_autoptr(GVariant) result = g_dbus_proxy_call_sync(portal_, "Read", g_variant_new("(ss)", "org.freedesktop.appearance", "color-scheme"),
                                              G_DBUS_CALL_FLAGS_NO_AUTO_START, 500, nullptr, nullptr);
    if (!result) return;
    g_autoptr(GVariant) value = nullptr;
    g_variant_get(result, "(v)", &value);
    portalDark_ = darkFromColorScheme(value);
}

// A stated portal preference wins in both directions: light from the portal with a "-dark" theme
// gives false.
bool GtkWorkspace::systemIsDark() const { return portalDark_.value_or(themeDark_); }

// Holds a single callback, replaced by each call. It is not called on registration, so the current
// state has to be read separately.
void GtkWorkspace::observeSystemAppearance(std::function<void()> changed) { changed_ = std::move(changed); }

bool GtkWorkspace::openURL(const std::string& url) {
    g_autoptr(GAppLaunchContext) context = seatlessLaunchContext();
    return g_app_info_launch_default_for_uri(url.c_str(), context, nullptr);
}

std::vector<std::string> GtkWorkspace::findApplications(const std::string& desktopId) {
    // System folders first, then the user's own; other folders count only in development builds.
    std::vector<std::string> found;
    auto look = [&](const std::string& folder) {
        std::string path = folder + "/applications/" + desktopId;
        struct stat st {};
        // stat follows links, so a link to a regular file counts, while a folder or a dangling
        // link does not.
        if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) found.push_back(path);
    };
    for (const char* system : {"/usr/share", "/usr/local/share"}) look(system);
    look(g_get_user_data_dir());
    if (isDevBuild_) {
        for (const gchar* const* dir = g_get_system_data_dirs(); *dir; ++dir) {
            std::string folder = *dir;
            // These two were searched above; skipping them keeps their entries from being listed
            // twice.
            if (folder != "/usr/share" && folder != "/usr/local/share") look(folder);
        }
    }
    return found;
}

// The application is the path of a desktop entry, such as findApplications returns. The error text
// is written only on failure and may be left null.
bool GtkWorkspace::openFileWithApplication(const std::string& file, const std::string& application,
                                           std::string* error) {
    g_autoptr(GDesktopAppInfo) info = g_desktop_app_info_new_from_filename(application.c_str());
    if (!info) {
        if (error) *error = "the desktop entry " + application + " cannot be read";
        return false;
    }
    g_autoptr(GFile) gfile = g_file_new_for_path(file.c_str());
    // The list only borrows the file: its cleanup frees the links, and gfile drops its own
    // reference.
    g_autoptr(GList) files = g_list_append(nullptr, gfile);
    g_autoptr(GError) launchError = nullptr;
    g_autoptr(GAppLaunchContext) context = seatlessLaunchContext();
    gboolean ok = g_app_info_launch(G_APP_INFO(info), files, context, &launchError);
    if (launchError && error) *error = launchError->message ? launchError->message : "the application did not start";
    return ok;
}

void GtkWorkspace::noteRecentDocument(const std::string& path) {
    // The conversion fails for a path that is not absolute, and then nothing is recorded.
    g_autofree gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    if (!uri) return;
    // The entry's command is the program's, not the program name GTK would put there (the application id).
    g_autofree gchar* type = g_content_type_guess(path.c_str(), nullptr, 0, nullptr);
    // With no data passed in, the type is guessed from the name alone, so the file is not opened.
    g_autofree gchar* mime = g_content_type_get_mime_type(type);
    GtkRecentData data{};
    data.mime_type = mime ? mime : const_cast<gchar*>("application/octet-stream");
    // clearRecentDocuments looks entries up by this same name, so the two have to stay in step.
    data.app_name = const_cast<gchar*>(g_get_application_name());
    data.app_exec = const_cast<gchar*>("quorvane %u");
    gtk_recent_manager_add_full(gtk_recent_manager_get_default(), uri, &data);
}

void GtkWorkspace::clearRecentDocuments() {
    GtkRecentManager* manager = gtk_recent_manager_get_default();
    // The list is a snapshot with its own references, so removing items from the manager during
    // the loop does not disturb it.
    g_autolist(GtkRecentInfo) items = gtk_recent_manager_get_items(manager);
    const char* name = g_get_application_name();
    for (GList* i = items; i; i = i->next) {
        auto* info = static_cast<GtkRecentInfo*>(i->data);
        // The recent list is shared by the desktop's programs; entries this application never
        // registered are left alone.
        if (name && gtk_recent_info_has_application(info, name))
            gtk_recent_manager_remove_item(manager, gtk_recent_info_get_uri(info), nullptr);
    }
}

}  // namespace quorvane
