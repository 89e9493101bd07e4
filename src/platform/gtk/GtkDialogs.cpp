#include "platform/gtk/GtkDialogs.h"
#include "platform/gtk/Callback.h"

namespace quorvane {

namespace {

GtkWidget* makeMessage(GtkWindow* parent, const Alert& alert) {
    GtkWidget* dialog = gtk_message_dialog_new(parent, GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_WARNING,
                                               GTK_BUTTONS_NONE, "%s", alert.message.c_str());
    if (!alert.informativeText.empty())
        gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", alert.informativeText.c_str());
    std::vector<std::string> buttons = alert.buttons.empty() ? std::vector<std::string>{"OK"} : alert.buttons;
    // GTK lays buttons out right to left by response order; add them so the first is the default.
    for (size_t i = buttons.size(); i-- > 0;) gtk_dialog_add_button(GTK_DIALOG(dialog), buttons[i].c_str(), int(i));
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), 0);
    return dialog;
}

// Escape or the close button answer "Cancel" where there is one, never the default button.
int dismissedAs(const Alert& alert) {
    for (size_t i = 0; i < alert.buttons.size(); ++i)
        if (alert.buttons[i] == "Cancel") return int(i);
    return 0;
}

// Extensions matched without regard to case.
GtkFileFilter* makeFilter(const std::vector<std::string>& extensions) {
    GtkFileFilter* filter = gtk_file_filter_new();
    std::string name;
    for (const auto& ext : extensions) {
        std::string pattern = "*.";
        for (char c : ext) {
            if (g_ascii_isalpha(c)) {
                pattern += '[';
                pattern += g_ascii_tolower(c);
                pattern += g_ascii_toupper(c);
                pattern += ']';
            } else {
                pattern += c;
            }
        }
        gtk_file_filter_add_pattern(filter, pattern.c_str());
        name += (name.empty() ? "" : ", ") + ("." + ext);
    }
    gtk_file_filter_set_name(filter, name.c_str());
    return filter;
}

}  // namespace

void GtkDialogs::sheet(const Alert& alert, std::function<void(int)> done) {
    GtkWidget* dialog = makeMessage(parent ? parent() : nullptr, alert);
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    const int dismissed = dismissedAs(alert);
    auto* handler = new std::function<void(int)>([done = std::move(done), dismissed](int response) {
        done(response < 0 ? dismissed : response);
    });
    g_signal_connect_data(dialog, "response", QV_CALLBACK(+[](GtkDialog* d, int response, gpointer p) {
                              auto* fn = static_cast<std::function<void(int)>*>(p);
                              gtk_widget_destroy(GTK_WIDGET(d));
                              (*fn)(response);
                          }),
                          handler, [](gpointer p, GClosure*) { delete static_cast<std::function<void(int)>*>(p); },
                          GConnectFlags(0));
    gtk_widget_show(dialog);
}

int GtkDialogs::runModal(const Alert& alert) {
    GtkWidget* dialog = makeMessage(parent ? parent() : nullptr, alert);
    int response = gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
    return response < 0 ? dismissedAs(alert) : response;
}

void GtkDialogs::openPanel(const FilePanel& panel, std::function<void(std::optional<std::vector<std::string>>)> done) {
    GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
        panel.title.empty() ? "Open" : panel.title.c_str(), parent ? parent() : nullptr, GTK_FILE_CHOOSER_ACTION_OPEN,
        "_Open", "_Cancel");
    gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(chooser), panel.chooseMany);
    if (!panel.extensions.empty()) gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), makeFilter(panel.extensions));
    if (!panel.folder.empty()) gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), panel.folder.c_str());
    auto* handler = new std::function<void(std::optional<std::vector<std::string>>)>(std::move(done));
    g_signal_connect(chooser, "response", QV_CALLBACK(+[](GtkNativeDialog* d, int response, gpointer p) {
                         std::unique_ptr<std::function<void(std::optional<std::vector<std::string>>)>> fn(
                             static_cast<std::function<void(std::optional<std::vector<std::string>>)>*>(p));
                         std::optional<std::vector<std::string>> paths;
                         if (response == GTK_RESPONSE_ACCEPT) {
                             paths.emplace();
                             GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(d));
                             for (GSList* f = files; f; f = f->next) {
                                 paths->emplace_back(static_cast<char*>(f->data));
                                 g_free(f->data);
                             }
                             g_slist_free(files);
                         }
                         g_object_unref(d);
                         (*fn)(paths);
                     }),
                     handler);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

void GtkDialogs::savePanel(const FilePanel& panel, std::function<void(std::optional<std::string>)> done) {
    GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
        panel.title.empty() ? "Save" : panel.title.c_str(), parent ? parent() : nullptr, GTK_FILE_CHOOSER_ACTION_SAVE,
        "_Save", "_Cancel");
    gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(chooser), TRUE);
    if (!panel.extensions.empty()) gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), makeFilter(panel.extensions));
    if (!panel.folder.empty()) gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), panel.folder.c_str());
    if (!panel.suggestedName.empty()) gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(chooser), panel.suggestedName.c_str());
    auto* handler = new std::function<void(std::optional<std::string>)>(std::move(done));
    g_signal_connect(chooser, "response", QV_CALLBACK(+[](GtkNativeDialog* d, int response, gpointer p) {
                         std::unique_ptr<std::function<void(std::optional<std::string>)>> fn(
                             static_cast<std::function<void(std::optional<std::string>)>*>(p));
                         std::optional<std::string> path;
                         if (response == GTK_RESPONSE_ACCEPT) {
                             if (gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(d))) {
                                 path = name;
                                 g_free(name);
                             }
                         }
                         g_object_unref(d);
                         (*fn)(path);
                     }),
                     handler);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

}  // namespace quorvane
