/*
 * Shows alerts and file panels over the parent window and reports the user's choice through a
 * continuation, or as a return value from runModal(). An alert's buttons use their index as GTK's
 * response number, so an answer of 0 or more is already the index, and a negative one, a
 * dismissal, is mapped by dismissedAs(). File panels answer with paths, or with none when
 * cancelled. Apart from runModal(), the methods return at once, and the continuation lives in the
 * "response" connection until its handler moves it out.
 */
#include "platform/gtk/GtkDialogs.h"
#include "platform/gtk/Callback.h"

namespace quorvane {

namespace {

GtkWidget* makeMessage(GtkWindow* parent, const Alert& alert) {
    // The text goes through "%s" so that a percent sign in it, as in "100% full", is not read as a
    // format.
    GtkWidget* dialog = gtk_message_dialog_new(parent, GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_WARNING,
                                               GTK_BUTTONS_NONE, "%s", alert.message.c_str());
    if (!alert.informativeText.empty())
        gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", alert.informativeText.c_str());
    // An alert without buttons gets a lone "OK", which answers 0.
    std::vector<std::string> buttons = alert.buttons.empty() ? std::vector<std::string>{"OK"} : alert.buttons;
    // GTK lays buttons out right to left by response order; add them so the first is the default.
    for (size_t i = buttons.size(); i-- > 0;) gtk_dialog_add_button(GTK_DIALOG(dialog), buttons[i].c_str(), int(i));
    // Enter chooses response 0, the first button in the caller's list.
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), 0);
    return dialog;
}

// Escape or the close button answer "Cancel" where there is one, never the default button.
int dismissedAs(const Alert& alert) {
    for (size_t i = 0; i < alert.buttons.size(); ++i)
        if (alert.buttons[i] == "Cancel") return int(i);
    // With no button named exactly "Cancel", a dismissal counts as index 0, which is also right
    // for the lone "OK".
    return 0;
}

// Extensions matched without regard to case.
GtkFileFilter* makeFilter(const std::vector<std::string>& extensions, const std::string& title) {
    GtkFileFilter* filter = gtk_file_filter_new();
    std::string name;
    for (const auto& ext : extensions) {
        std::string pattern = "*.";
        for (char c : ext) {
            // A letter becomes a pair of both cases and other characters stay as they are: "stl"
            // gives "*.[sS][tT][lL]" and "3mf" gives "*.3[mM][fF]".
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
        // The fallback name lists the extensions, such as ".stl, .3mf"; it is shown when no title
        // is given.
        name += (name.empty() ? "" : ", ") + ("." + ext);
    }
    gtk_file_filter_set_name(filter, title.empty() ? name.c_str() : title.c_str());
    return filter;
}

using SheetDone = std::function<void(int)>;
using OpenDone = std::function<void(std::optional<std::vector<std::string>>)>;
using SaveDone = std::function<void(std::optional<std::string>)>;

// Each panel's continuation is owned by its "response" connection and taken out before the
// panel goes away, so it runs once, after the panel is gone. A file panel holds itself from
// its making until its response.

void onSheetResponse(GtkDialog* dialog, int response, gpointer data) {
    // Destroying the dialog ends the connection and frees what `data` points to, so the
    // continuation has to be moved out first.
    SheetDone done = std::move(*static_cast<SheetDone*>(data));
    gtk_widget_destroy(GTK_WIDGET(dialog));
    done(response);
}

void onOpenResponse(GtkNativeDialog* chooser, int response, gpointer data) {
    // Takes over the reference openPanel() left with the panel, so it is dropped on each way out.
    g_autoptr(GtkNativeDialog) panel = chooser;
    OpenDone done = std::move(*static_cast<OpenDone*>(data));
    // None means cancelled; an empty list means accepted, but with no file that has a local path.
    std::optional<std::vector<std::string>> paths;
    if (response == GTK_RESPONSE_ACCEPT) {
        paths.emplace();
        g_autoslist(GFile) files = gtk_file_chooser_get_files(GTK_FILE_CHOOSER(chooser));
        for (GSList* f = files; f; f = f->next) {
            g_autofree char* path = g_file_get_path(G_FILE(f->data));
            if (path) paths->emplace_back(path);
        }
    }
    // Lets go of the panel before the continuation runs. It also nulls the pointer, so the
    // automatic cleanup does not drop the reference twice.
    g_clear_object(&panel);
    done(paths);
}

void onSaveResponse(GtkNativeDialog* chooser, int response, gpointer data) {
    g_autoptr(GtkNativeDialog) panel = chooser;
    SaveDone done = std::move(*static_cast<SaveDone*>(data));
    std::optional<std::string> path;
    // The name is null on cancel and also for a place without a local path, so both answer with
    // none.
    g_autofree gchar* name = response == GTK_RESPONSE_ACCEPT ? gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser)) : nullptr;
    if (name) path = name;
    g_clear_object(&panel);
    done(path);
}

}  // namespace

void GtkDialogs::sheet(const Alert& alert, std::function<void(int)> done) {
    GtkWidget* dialog = makeMessage(parent ? parent() : nullptr, alert);
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    // Worked out now because the answer comes after this method has returned, when `alert` may no
    // longer exist.
    const int dismissed = dismissedAs(alert);
    // With the buttons "Delete" and "Cancel", Escape arrives as a negative response and is
    // reported as 1; a click on "Delete" arrives as 0 and passes through.
    auto answer = [done = std::move(done), dismissed](int response) { done(response < 0 ? dismissed : response); };
    connectOwning(dialog, "response", G_CALLBACK(onSheetResponse), std::make_unique<SheetDone>(std::move(answer)));
    gtk_widget_show(dialog);
}

int GtkDialogs::runModal(const Alert& alert) {
    GtkWidget* dialog = makeMessage(parent ? parent() : nullptr, alert);
    // Runs a nested main loop until the user answers, so timers and other callbacks can run before
    // this method returns.
    int response = gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
    return response < 0 ? dismissedAs(alert) : response;
}

void GtkDialogs::openPanel(const FilePanel& panel, std::function<void(std::optional<std::vector<std::string>>)> done) {
    // The reference made here is not dropped in this method: the native chooser is no widget that
    // GTK would keep, and onOpenResponse() releases it.
    GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
        panel.title.empty() ? "Open" : panel.title.c_str(), parent ? parent() : nullptr, GTK_FILE_CHOOSER_ACTION_OPEN,
        "_Open", "_Cancel");
    gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(chooser), panel.chooseMany);
    // Without extensions no filter is added, so the panel shows files of every kind. The chooser
    // takes over the new filter's floating reference.
    if (!panel.extensions.empty()) gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), makeFilter(panel.extensions, panel.filterName));
    if (!panel.folder.empty()) gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), panel.folder.c_str());
    connectOwning(chooser, "response", G_CALLBACK(onOpenResponse), std::make_unique<OpenDone>(std::move(done)));
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

void GtkDialogs::savePanel(const FilePanel& panel, std::function<void(std::optional<std::string>)> done) {
    // Held from here until onSaveResponse() releases it.
    GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
        panel.title.empty() ? "Save" : panel.title.c_str(), parent ? parent() : nullptr, GTK_FILE_CHOOSER_ACTION_SAVE,
        "_Save", "_Cancel");
    // The chooser itself asks before an existing file is replaced, so an accepted answer comes
    // after that question.
    gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(chooser), TRUE);
    if (!panel.extensions.empty()) gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), makeFilter(panel.extensions, panel.filterName));
    if (!panel.folder.empty()) gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), panel.folder.c_str());
    if (!panel.suggestedName.empty()) gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(chooser), panel.suggestedName.c_str());
    connectOwning(chooser, "response", G_CALLBACK(onSaveResponse), std::make_unique<SaveDone>(std::move(done)));
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

}  // namespace quorvane
