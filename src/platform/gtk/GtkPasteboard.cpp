#include "platform/gtk/GtkPasteboard.h"
#include "platform/gtk/Callback.h"

#include <gtk/gtk.h>

namespace quorvane {

void GtkPasteboard::clear() { gtk_clipboard_clear(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD)); }

bool GtkPasteboard::writeText(const std::string& text) {
    gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), text.data(), int(text.size()));
    return true;
}

void GtkPasteboard::readText(std::function<void(std::optional<std::string>)> done) {
    gtk_clipboard_request_text(
        gtk_clipboard_get(GDK_SELECTION_CLIPBOARD),
        [](GtkClipboard*, const gchar* text, gpointer p) {
            std::unique_ptr<std::function<void(std::optional<std::string>)>> fn(
                static_cast<std::function<void(std::optional<std::string>)>*>(p));
            (*fn)(text ? std::optional<std::string>(text) : std::nullopt);
        },
        new std::function<void(std::optional<std::string>)>(std::move(done)));
}

}  // namespace quorvane
