/*
 * Moves plain text to and from the desktop's CLIPBOARD selection; a read is asynchronous, its
 * callback travelling as GTK's user data until textReceived runs it.
 */
#include "platform/gtk/GtkPasteboard.h"
#include "platform/gtk/Callback.h"

#include <gtk/gtk.h>

namespace quorvane {

void GtkPasteboard::clear() { gtk_clipboard_clear(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD)); }

bool GtkPasteboard::writeText(const std::string& text) {
    gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), text.data(), int(text.size()));
    return true;
}

namespace {

using TextDone = std::function<void(std::optional<std::string>)>;

// Null text, meaning that the clipboard gave none, becomes nullopt, while an empty string stays a
// value.
void textReceived(GtkClipboard*, const gchar* text, gpointer data) {
    auto done = takeBack<TextDone>(data);
    (*done)(text ? std::optional<std::string>(text) : std::nullopt);
}

}  // namespace

void GtkPasteboard::readText(std::function<void(std::optional<std::string>)> done) {
    gtk_clipboard_request_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), textReceived,
                               handOver(std::make_unique<TextDone>(std::move(done))));
}

}  // namespace quorvane
