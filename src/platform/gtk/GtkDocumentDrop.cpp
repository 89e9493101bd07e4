#include "platform/gtk/GtkDocumentDrop.h"

#include <optional>
#include <vector>

#include "platform/gtk/Callback.h"

namespace quorvane {

namespace {

// The drag under way and the document file it carries, learnt from the URI list the web view
// fetches for itself when the drag enters: our handlers run before its own.
struct DropState {
    DocumentInDrop documentIn;
    std::function<void(const std::string&)> dropped;
    GdkDragContext* context = nullptr;
    std::optional<std::string> file;
};

void received(GtkWidget*, GdkDragContext* context, int, int, GtkSelectionData* data, guint, guint, gpointer self) {
    auto* state = static_cast<DropState*>(self);
    GdkAtom target = gtk_selection_data_get_target(data);
    if (target != gdk_atom_intern_static_string("text/uri-list")) return;
    std::vector<std::string> uris;
    g_auto(GStrv) list = gtk_selection_data_get_uris(data);
    for (gchar** u = list; u && *u; ++u) uris.emplace_back(*u);
    state->context = context;
    state->file = state->documentIn(uris);
}

gboolean motion(GtkWidget*, GdkDragContext* context, int, int, guint time, gpointer self) {
    auto* state = static_cast<DropState*>(self);
    if (state->context != context || !state->file) return FALSE;
    gdk_drag_status(context, GDK_ACTION_COPY, time);
    return TRUE;
}

gboolean drop(GtkWidget*, GdkDragContext* context, int, int, guint time, gpointer self) {
    auto* state = static_cast<DropState*>(self);
    if (state->context != context || !state->file) return FALSE;
    std::string file = *state->file;
    state->context = nullptr;
    state->file.reset();
    gtk_drag_finish(context, TRUE, FALSE, time);
    state->dropped(file);
    return TRUE;
}

}  // namespace

void acceptDocumentDrops(GtkWidget* webView, DocumentInDrop documentIn, std::function<void(const std::string&)> dropped) {
    auto* state = keepWithObject(webView, "quorvane-document-drop", std::make_unique<DropState>());
    state->documentIn = std::move(documentIn);
    state->dropped = std::move(dropped);
    // No drop types of our own: the web view registers file lists among its own.
    g_signal_connect(webView, "drag-data-received", G_CALLBACK(received), state);
    g_signal_connect(webView, "drag-motion", G_CALLBACK(motion), state);
    g_signal_connect(webView, "drag-drop", G_CALLBACK(drop), state);
}

}  // namespace quorvane
