#include "platform/gtk/GtkKeyRouting.h"

#include "platform/gtk/Callback.h"

namespace quorvane {

namespace {

struct Route {
    std::function<GtkWidget*()> page;
    std::function<bool()> editing;
};

// The engine reads its editing keys through a text view's key bindings, and turns Ctrl+A and
// Shift+Ctrl+A into selecting all of the page's text (or none of it) even where nothing is
// edited. There the user means the menu's Select All and Deselect All, so outside a field those
// two keys are offered to the page without the bindings.
class SelectAllBindings {
public:
    explicit SelectAllBindings(bool suspend) : suspended_(suspend) {
        if (!suspended_) return;
        gtk_binding_entry_remove(set(), GDK_KEY_a, GDK_CONTROL_MASK);
        gtk_binding_entry_remove(set(), GDK_KEY_a, GdkModifierType(GDK_CONTROL_MASK | GDK_SHIFT_MASK));
    }
    ~SelectAllBindings() {
        if (!suspended_) return;
        gtk_binding_entry_add_signal(set(), GDK_KEY_a, GDK_CONTROL_MASK, "select-all", 1, G_TYPE_BOOLEAN, TRUE);
        gtk_binding_entry_add_signal(set(), GDK_KEY_a, GdkModifierType(GDK_CONTROL_MASK | GDK_SHIFT_MASK), "select-all", 1,
                                     G_TYPE_BOOLEAN, FALSE);
    }
    SelectAllBindings(const SelectAllBindings&) = delete;
    SelectAllBindings& operator=(const SelectAllBindings&) = delete;

    static bool selectAllKey(const GdkEventKey* event) {
        GdkModifierType mods = GdkModifierType(event->state & gtk_accelerator_get_default_mod_mask());
        return gdk_keyval_to_lower(event->keyval) == GDK_KEY_a &&
               (mods == GDK_CONTROL_MASK || mods == (GDK_CONTROL_MASK | GDK_SHIFT_MASK));
    }

private:
    static GtkBindingSet* set() {
        static GtkBindingSet* textView = gtk_binding_set_by_class(g_type_class_ref(GTK_TYPE_TEXT_VIEW));
        return textView;
    }
    bool suspended_;
};

gboolean routeKey(GtkWidget* widget, GdkEventKey* event, gpointer data) {
    auto* route = static_cast<Route*>(data);
    GtkWidget* web = route->page();
    GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(widget));
    if (!web || !focus || (focus != web && !gtk_widget_is_ancestor(focus, web))) return GDK_EVENT_PROPAGATE;
    // The web view takes every key it is first offered and answers later; a key its page leaves
    // unhandled comes back through here, and then the web view passes it on.
    bool taken;
    {
        SelectAllBindings bindings(SelectAllBindings::selectAllKey(event) && !route->editing());
        taken = gtk_window_propagate_key_event(GTK_WINDOW(widget), event);
    }
    if (taken) return GDK_EVENT_STOP;
    gtk_window_activate_key(GTK_WINDOW(widget), event);
    // Stopped either way: GTK's own handler would offer the key to the web view a third time.
    return GDK_EVENT_STOP;
}

}  // namespace

void routeKeysToPageFirst(GtkWindow* window, std::function<GtkWidget*()> page, std::function<bool()> editing) {
    connectOwning(window, "key-press-event", G_CALLBACK(routeKey), std::make_unique<Route>(Route{std::move(page), std::move(editing)}));
}

}  // namespace quorvane
