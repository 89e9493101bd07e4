/*
 * Builds a GTK menu bar from a tree of MenuItem values and answers questions about the bar it
 * built. Rendering walks the tree recursively, and one BarState attached to the bar's widget is
 * shared by the signal handlers and found again through the slot that holds the bar. A chosen item
 * is copied and passed to the window's delegate from the main loop, while opening a menu may first
 * ask the delegate for fresh items. The remaining functions describe, list, look up, retitle or
 * activate what was rendered, so the bar must be a child of the slot before they can find it.
 */
#include "platform/gtk/GtkMenuBar.h"

#include <map>
#include <memory>
#include <vector>

#include "platform/Lifetime.h"
#include "platform/gtk/Callback.h"
#include "platform/gtk/GRef.h"
#include "platform/gtk/GtkHelpSearch.h"
#include "platform/gtk/GtkWindowImpl.h"

namespace quorvane {

namespace {

// Part of the lookup key as well as of the displayed path: "File" and "Open" join to "File ▸
// Open", and a caller of findRenderedMenuItem has to use exactly the same joiner.
const char* const kJoiner = " \u25B8 ";
// Names under which data hangs on GTK objects: the BarState on the bar, a MenuItem copy on each
// leaf, a MenuOpen on each menu.
const char* const kStateKey = "quorvane-menubar";
const char* const kItemKey = "quorvane-menuitem";
const char* const kOpenKey = "quorvane-menu-open";

// What one rendered bar keeps: its accelerators, its open menus, its alternates and paths.
struct BarState {
    // Not owned. The window has to outlive the bar, because the destructor below still asks it for
    // its widget.
    GtkWindowImpl* window = nullptr;
    GRef<GtkAccelGroup> accel;
    // Submenus count too, so a menu with one submenu open makes this 2.
    int openMenus = 0;
    bool altHeld = false;
    // (primary, alternate) widgets; the alternate shows in place of the primary while Alt is held.
    std::vector<std::pair<GtkWidget*, GtkWidget*>> alternates;
    // Leaves by their path, built from the item's own title. The full screen item is therefore
    // found under that title and not under the label it currently shows.
    std::map<std::string, GtkWidget*> byPath;
    // The items that toggle full screen, retitled while the window is full screen.
    std::vector<GtkWidget*> fullScreenItems;
    GtkWidget* searchItem = nullptr;
    // Gives out the guards that idle callbacks test before they touch this state or its window.
    Lifetime lifetime;

    ~BarState() {
        // Ended first, so that callbacks still queued in the main loop see the bar as gone.
        // Removing the accelerator group then keeps the old bar's keys from staying active on the
        // window next to those of a newly rendered bar.
        lifetime.end();
        if (accel) gtk_window_remove_accel_group(GTK_WINDOW(window->widget()), accel);
    }
};

// Null for a null slot and for one whose children carry no state, which callers treat as having no
// bar.
BarState* stateOf(GtkWidget* slot) {
    if (!slot) return nullptr;
    g_autoptr(GList) children = gtk_container_get_children(GTK_CONTAINER(slot));
    BarState* state = nullptr;
    for (GList* c = children; c && !state; c = c->next)
        state = static_cast<BarState*>(g_object_get_data(G_OBJECT(c->data), kStateKey));
    return state;
}

// Translates an item's shortcut to GTK's terms. On false the outputs are not to be read, since key
// is left unset. Command and Control both become Ctrl, so "s" with ModCommand and ModShift gives
// the key s with Ctrl+Shift, and an item asking for both Command and Control gets a single Ctrl.
bool accelerator(const MenuItem& item, guint& key, GdkModifierType& mods) {
    if (item.accelerator.empty()) return false;
    mods = GdkModifierType(0);
    // Full screen is F11 on this desktop.
    if (item.accelerator == "f" && (item.modifiers & ModControl) && (item.modifiers & ModCommand)) {
        key = GDK_KEY_F11;
        return true;
    }
    // The key is lowercased because Shift travels in the modifiers: an "S" without ModShift means
    // plain s.
    if (item.accelerator == "\b") key = GDK_KEY_BackSpace;
    else key = gdk_keyval_to_lower(gdk_unicode_to_keyval(g_utf8_get_char(item.accelerator.c_str())));
    if (item.modifiers & (ModCommand | ModControl)) mods = GdkModifierType(mods | GDK_CONTROL_MASK);
    if (item.modifiers & ModShift) mods = GdkModifierType(mods | GDK_SHIFT_MASK);
    if (item.modifiers & ModOption) mods = GdkModifierType(mods | GDK_MOD1_MASK);
    return true;
}

// The flag is recorded even when the bar has no alternates, as altKey compares against it to skip
// repeated presses.
void showAlternates(BarState* state, bool alt) {
    state->altHeld = alt;
    for (auto [primary, alternate] : state->alternates) {
        gtk_widget_set_visible(primary, !alt);
        gtk_widget_set_visible(alternate, alt);
    }
}

bool altIn(GdkModifierType mods) { return (mods & GDK_MOD1_MASK) != 0; }

// Returns FALSE in all cases, so the menu still gets the key for its own handling. A held Alt that
// repeats its press changes nothing after the first one.
gboolean altKey(GtkWidget*, GdkEventKey* event, gpointer data) {
    auto* state = static_cast<BarState*>(data);
    if (event->keyval != GDK_KEY_Alt_L && event->keyval != GDK_KEY_Alt_R && event->keyval != GDK_KEY_Meta_L &&
        event->keyval != GDK_KEY_Meta_R)
        return FALSE;
    bool pressed = event->type == GDK_KEY_PRESS;
    if (pressed != state->altHeld) showAlternates(state, pressed);
    return FALSE;
}

// A chosen item on its way to the delegate.
struct Delivery {
    Lifetime::Guard bar;
    GtkWindowImpl* window;
    MenuItem item;
};

gboolean deliverChoice(gpointer data) {
    auto* d = static_cast<Delivery*>(data);
    // The guard is tested before the window pointer is used: a choice whose bar has died in the
    // meantime is dropped. The delegate is looked up again, as it may have been cleared since the
    // click.
    if (d->bar && d->window->delegate()) d->window->delegate()->menuItemChosen(d->item);
    return G_SOURCE_REMOVE;
}

void chosen(GtkMenuItem* widget, gpointer data) {
    auto* state = static_cast<BarState*>(data);
    auto* item = static_cast<MenuItem*>(g_object_get_data(G_OBJECT(widget), kItemKey));
    if (!item || !state->window->delegate()) return;
    // Delivered from the main loop, so a bar rebuilt by the action never pulls the widget away
    // from under its own signal.
    g_idle_add_full(G_PRIORITY_DEFAULT, deliverChoice, handOver(std::unique_ptr<Delivery>(new Delivery{state->lifetime.guard(), state->window, *item})),
                    freeOwned<Delivery>);
}

// Declared ahead because render and fill call each other, once per level of submenus.
void render(const std::vector<MenuItem>& items, GtkMenuShell* shell, BarState* state, const std::string& prefix,
            bool helpMenu);

void fill(GtkWidget* menu, const MenuItem& holder, BarState* state, const std::string& path) {
    render(holder.submenu, GTK_MENU_SHELL(menu), state, path, holder.identifier == "help");
}

// Kept by the menu itself, so the handlers do not depend on the MenuItem tree that was passed in
// for rendering.
struct MenuOpen {
    BarState* state;
    MenuItem holder;
    std::string path;
};

void menuShown(GtkWidget* menu, gpointer data) {
    auto* open = static_cast<MenuOpen*>(data);
    BarState* state = open->state;
    // Just the step from no open menu to one is reported; a submenu opening inside an open menu
    // raises the count silently.
    if (state->openMenus++ == 0 && state->window->delegate()) state->window->delegate()->menuTracking(true);
    GdkModifierType mods = GdkModifierType(0);
    // Alt may have gone down before the menu opened, in which case altKey saw no event for it. The
    // keymap is asked for the present state instead.
    if (GdkDisplay* display = gdk_display_get_default())
        mods = GdkModifierType(gdk_keymap_get_modifier_state(gdk_keymap_get_for_display(display)));
    showAlternates(state, altIn(mods));
    if (open->holder.menuDelegate.empty() || !state->window->delegate()) return;
    // No value from the delegate means that the items already rendered stay as they are.
    if (auto replaced = state->window->delegate()->menuWillOpen(open->holder)) {
        g_autoptr(GList) children = gtk_container_get_children(GTK_CONTAINER(menu));
        for (GList* c = children; c; c = c->next) gtk_widget_destroy(GTK_WIDGET(c->data));
        // Remembered in the holder, so that at the next opening the delegate is handed the items
        // it supplied last.
        open->holder.submenu = std::move(*replaced);
        fill(menu, open->holder, state, open->path);
        gtk_widget_show_all(menu);
        showAlternates(state, state->altHeld);
    }
}

// The bar whose menus may all be closed now.
struct TrackingCheck {
    Lifetime::Guard bar;
    BarState* state;
};

gboolean checkTrackingEnded(gpointer data) {
    // Each hide queues its own check. Closing a menu together with its submenu takes the count
    // from 2 to 0 before the loop is idle, and both checks then report false.
    auto* c = static_cast<TrackingCheck*>(data);
    if (c->bar && c->state->openMenus == 0 && c->state->window->delegate())
        c->state->window->delegate()->menuTracking(false);
    return G_SOURCE_REMOVE;
}

void menuHidden(GtkWidget*, gpointer data) {
    BarState* state = static_cast<MenuOpen*>(data)->state;
    // Moving from one menu to its neighbour may take the count from 1 to 0 and back to 1. The
    // check then finds 1 and stays silent, though menuShown has reported true a second time.
    if (state->openMenus > 0) --state->openMenus;
    // Moving from one menu to the next hides one and shows the other: tracking ends only when
    // none is open once the loop is idle again.
    g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, checkTrackingEnded,
                    handOver(std::unique_ptr<TrackingCheck>(new TrackingCheck{state->lifetime.guard(), state})), freeOwned<TrackingCheck>);
}

void searchCommands(GtkMenuItem*, gpointer data) {
    GtkHelpSearch::forWindow(*static_cast<BarState*>(data)->window).present();
}

// False as well while the window is not realized and has no GdkWindow yet; showFullScreenState
// corrects the titles later.
bool fullScreen(BarState* state) {
    GdkWindow* gdk = gtk_widget_get_window(state->window->widget());
    return gdk && (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_FULLSCREEN);
}

const char* fullScreenTitle(bool full) { return full ? "Exit Full Screen" : "Enter Full Screen"; }

// A full screen item ignores its own title and takes one that fits the window's present state.
GtkWidget* leaf(const MenuItem& item, BarState* state) {
    bool toggle = item.action == "toggleFullScreen:";
    GtkWidget* widget = gtk_menu_item_new_with_label(toggle ? fullScreenTitle(fullScreen(state)) : item.title.c_str());
    if (toggle) state->fullScreenItems.push_back(widget);
    keepWithObject(widget, kItemKey, std::make_unique<MenuItem>(item));
    if (!item.toolTip.empty()) gtk_widget_set_tooltip_text(widget, item.toolTip.c_str());
    guint key;
    GdkModifierType mods;
    if (accelerator(item, key, mods)) {
        // The visible flag prints the shortcut beside the label. The two delete keys below work
        // just the same but carry no flag, so the menu shows one key.
        gtk_widget_add_accelerator(widget, "activate", state->accel, key, mods, GTK_ACCEL_VISIBLE);
        // Deleting the selection takes the forward delete key too, as everywhere on this desktop.
        if (key == GDK_KEY_BackSpace && !mods) {
            gtk_widget_add_accelerator(widget, "activate", state->accel, GDK_KEY_Delete, mods, GtkAccelFlags(0));
            gtk_widget_add_accelerator(widget, "activate", state->accel, GDK_KEY_KP_Delete, mods, GtkAccelFlags(0));
        }
    }
    g_signal_connect(widget, "activate", G_CALLBACK(chosen), state);
    return widget;
}

// The top-level title with an Alt+letter mnemonic: its first letter no earlier title took.
std::string withMnemonic(const std::string& title, std::string& taken) {
    // After "File", "Edit" and "View" have taken f, e and v, "Format" becomes "F_ormat". A title
    // with no free letter gets no mnemonic. Bytes outside ASCII are not letters here and are
    // copied unchanged, which keeps UTF-8 text whole.
    std::string out;
    bool marked = false;
    for (char c : title) {
        // GTK reads a single underscore as the mnemonic mark, so a literal one is doubled.
        if (c == '_') {
            out += "__";
            continue;
        }
        char lower = char(g_ascii_tolower(c));
        if (!marked && g_ascii_isalpha(c) && taken.find(lower) == std::string::npos) {
            out += '_';
            taken += lower;
            marked = true;
        }
        out += c;
    }
    return out;
}

void render(const std::vector<MenuItem>& items, GtkMenuShell* shell, BarState* state, const std::string& prefix,
            bool helpMenu) {
    GtkWidget* previous = nullptr;
    std::string mnemonics;
    for (const auto& item : items) {
        if (item.separator) {
            gtk_menu_shell_append(shell, gtk_separator_menu_item_new());
            // A separator breaks the pairing: an alternate directly after it has no primary and is
            // rendered as an ordinary item.
            previous = nullptr;
            continue;
        }
        if (!shownOnThisDesktop(item)) continue;
        std::string path = prefix.empty() ? item.title : prefix + kJoiner + item.title;
        GtkWidget* widget;
        if (item.hasSubmenu) {
            // An empty prefix marks the top level, the one place where titles get mnemonics.
            widget = prefix.empty() ? gtk_menu_item_new_with_mnemonic(withMnemonic(item.title, mnemonics).c_str())
                                    : gtk_menu_item_new_with_label(item.title.c_str());
            GtkWidget* menu = gtk_menu_new();
            gtk_menu_set_accel_group(GTK_MENU(menu), state->accel);
            fill(menu, item, state, path);
            MenuItem holder = item;
            holder.submenu.clear();
            // The items are kept in the holder just for menus with a delegate, which receives them
            // in menuWillOpen; for other menus the copy would be dead weight.
            if (!item.menuDelegate.empty()) holder.submenu = item.submenu;
            // The menu keeps what its handlers share.
            auto* open = keepWithObject(menu, kOpenKey, std::unique_ptr<MenuOpen>(new MenuOpen{state, std::move(holder), path}));
            g_signal_connect(menu, "show", G_CALLBACK(menuShown), open);
            g_signal_connect(menu, "hide", G_CALLBACK(menuHidden), open);
            // An open menu grabs the keyboard, so Alt has to be watched on each menu and not on
            // the window.
            g_signal_connect(menu, "key-press-event", G_CALLBACK(altKey), state);
            g_signal_connect(menu, "key-release-event", G_CALLBACK(altKey), state);
            gtk_menu_item_set_submenu(GTK_MENU_ITEM(widget), menu);
        } else {
            widget = leaf(item, state);
        }
        gtk_menu_shell_append(shell, widget);
        if (item.alternate && previous) {
            // Keeps a later gtk_widget_show_all on the bar or menu from revealing the alternate
            // beside its primary. Its visibility is left to showAlternates, and it is not entered
            // in byPath.
            gtk_widget_set_no_show_all(widget, TRUE);
            gtk_widget_hide(widget);
            state->alternates.emplace_back(previous, widget);
        } else if (!item.hasSubmenu) {
            state->byPath[path] = widget;
        }
        previous = widget;
    }
    if (helpMenu) {
        // The desktop's half of Help search: a command palette over the menus and help topics.
        if (!items.empty()) gtk_menu_shell_append(shell, gtk_separator_menu_item_new());
        GtkWidget* search = gtk_menu_item_new_with_label("Search Commands…");
        gtk_widget_add_accelerator(search, "activate", state->accel, GDK_KEY_F1, GdkModifierType(0), GTK_ACCEL_VISIBLE);
        g_signal_connect(search, "activate", G_CALLBACK(searchCommands), state);
        gtk_menu_shell_append(shell, search);
        state->byPath[prefix + kJoiner + "Search Commands…"] = search;
        // Remembered so that collectLeaves can leave it out of its list.
        state->searchItem = search;
    }
}

// Predicate for gtk_accel_group_find, which returns the first entry it accepts. Comparing closures
// picks the entry of one widget and not merely one with the same key.
gboolean isClosure(GtkAccelKey*, GClosure* found, gpointer wanted) { return found == wanted; }

// The accelerator actually installed on the widget, as the desktop labels it.
std::string accelLabel(GtkWidget* widget) {
    std::string out;
    g_autoptr(GList) closures = gtk_widget_list_accel_closures(widget);
    for (GList* c = closures; c && out.empty(); c = c->next) {
        auto* closure = static_cast<GClosure*>(c->data);
        GtkAccelGroup* group = gtk_accel_group_from_accel_closure(closure);
        if (!group) continue;
        // The entry belongs to the accelerator group and is not freed here.
        GtkAccelKey* key = gtk_accel_group_find(group, isClosure, closure);
        if (!key || !key->accel_key) continue;
        g_autofree gchar* label = gtk_accelerator_get_label(key->accel_key, key->accel_mods);
        out = label ? label : "";
    }
    return out;
}

// The title as shown, without its mnemonic mark.
std::string shownTitle(GtkWidget* item) {
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(item));
    // The label's text comes without the mark, so "F_ormat" reads "Format".
    if (child && GTK_IS_LABEL(child)) return gtk_label_get_text(GTK_LABEL(child));
    const char* label = gtk_menu_item_get_label(GTK_MENU_ITEM(item));
    return label ? label : "";
}

Json describeShell(GtkWidget* shell) {
    Json items = Json::array();
    g_autoptr(GList) children = gtk_container_get_children(GTK_CONTAINER(shell));
    for (GList* c = children; c; c = c->next) {
        GtkWidget* w = GTK_WIDGET(c->data);
        // Tests the visible flag and not whether the item is on screen: closed menus are described
        // too, while the hidden half of each alternate pair is left out.
        if (!gtk_widget_get_visible(w)) continue;
        if (GTK_IS_SEPARATOR_MENU_ITEM(w)) {
            items.push_back("---");
            continue;
        }
        Json entry = {{"title", shownTitle(w)}};
        if (GtkWidget* child = gtk_bin_get_child(GTK_BIN(w)); child && GTK_IS_LABEL(child)) {
            guint mnemonic = gtk_label_get_mnemonic_keyval(GTK_LABEL(child));
            // Only titles made with a mnemonic have one; the others report VoidSymbol and get no
            // entry.
            if (mnemonic != GDK_KEY_VoidSymbol) entry["mnemonic"] = gdk_keyval_name(gdk_keyval_to_lower(mnemonic));
        }
        if (std::string accel = accelLabel(w); !accel.empty()) entry["key"] = accel;
        g_autofree gchar* tip = gtk_widget_get_tooltip_text(w);
        if (tip) entry["tip"] = tip;
        if (auto* item = static_cast<MenuItem*>(g_object_get_data(G_OBJECT(w), kItemKey));
            item && item->payload.is_string())
            entry["command"] = item->payload;
        if (GtkWidget* sub = gtk_menu_item_get_submenu(GTK_MENU_ITEM(w))) entry["items"] = describeShell(sub);
        items.push_back(std::move(entry));
    }
    return items;
}

void collectLeaves(GtkWidget* shell, const std::string& prefix, const BarState* state, std::vector<RenderedItem>& out) {
    g_autoptr(GList) children = gtk_container_get_children(GTK_CONTAINER(shell));
    for (GList* c = children; c; c = c->next) {
        GtkWidget* w = GTK_WIDGET(c->data);
        // As in describeShell, the visible flag decides, so the list follows whichever half of an
        // alternate pair is showing.
        if (!gtk_widget_get_visible(w) || GTK_IS_SEPARATOR_MENU_ITEM(w) || w == state->searchItem) continue;
        std::string title = shownTitle(w);
        std::string path = prefix.empty() ? title : prefix + kJoiner + title;
        // A submenu adds its title to the path and is not listed itself. The sensitivity test
        // comes after this, so it applies to leaves alone.
        if (GtkWidget* sub = gtk_menu_item_get_submenu(GTK_MENU_ITEM(w))) {
            collectLeaves(sub, path, state, out);
            continue;
        }
        if (!gtk_widget_is_sensitive(w)) continue;
        RenderedItem found{w, title, path, ""};
        if (auto* item = static_cast<MenuItem*>(g_object_get_data(G_OBJECT(w), kItemKey));
            item && item->payload.is_string())
            found.command = item->payload.get<std::string>();
        out.push_back(std::move(found));
    }
}

}  // namespace

// Works from the item alone, with no rendered widget needed, and uses the same translation as the
// menus so both name the same key.
std::string acceleratorLabel(const MenuItem& item) {
    guint key;
    GdkModifierType mods;
    if (!accelerator(item, key, mods)) return "";
    g_autofree gchar* label = gtk_accelerator_get_label(key, mods);
    return label ? label : "";
}

std::vector<RenderedItem> renderedMenuItems(GtkWidget* slot) {
    std::vector<RenderedItem> out;
    BarState* state = stateOf(slot);
    if (!state) return out;
    g_autoptr(GList) children = gtk_container_get_children(GTK_CONTAINER(slot));
    if (children) collectLeaves(GTK_WIDGET(children->data), "", state, out);
    return out;
}

// The new state comes from the caller, so the titles do not depend on what the GdkWindow reports
// at that moment.
void showFullScreenState(GtkWidget* slot, bool full) {
    if (BarState* state = stateOf(slot))
        for (GtkWidget* item : state->fullScreenItems) gtk_menu_item_set_label(GTK_MENU_ITEM(item), fullScreenTitle(full));
}

GtkWidget* renderGtkMenuBar(const MenuItem& bar, GtkWindowImpl& window) {
    GtkWidget* widget = gtk_menu_bar_new();
    // The widget owns the state, so destroying the bar ends it. Window and accelerator group must
    // be set before render runs, because leaf reads both while it builds items.
    auto* state = keepWithObject(widget, kStateKey, std::make_unique<BarState>());
    state->window = &window;
    state->accel = adoptGRef(gtk_accel_group_new());
    gtk_window_add_accel_group(GTK_WINDOW(window.widget()), state->accel);
    render(bar.submenu, GTK_MENU_SHELL(widget), state, "", false);
    return widget;
}

GtkWidget* findRenderedMenuItem(GtkWidget* slot, const std::string& path) {
    BarState* state = stateOf(slot);
    if (!state) return nullptr;
    auto it = state->byPath.find(path);
    if (it != state->byPath.end()) return it->second;
    return nullptr;
}

Json describeRenderedMenuBar(GtkWidget* slot) {
    g_autoptr(GList) children = gtk_container_get_children(GTK_CONTAINER(slot));
    // An empty slot gives null, whereas a bar without items gives an empty array.
    return children ? describeShell(GTK_WIDGET(children->data)) : Json(nullptr);
}

std::optional<std::string> openRenderedMenu(GtkWidget* slot) {
    std::optional<std::string> open;
    g_autoptr(GList) bars = gtk_container_get_children(GTK_CONTAINER(slot));
    g_autoptr(GList) tops = bars ? gtk_container_get_children(GTK_CONTAINER(bars->data)) : nullptr;
    for (GList* c = tops; c && !open; c = c->next) {
        GtkWidget* sub = gtk_menu_item_get_submenu(GTK_MENU_ITEM(c->data));
        // Mapped means actually on screen. The answer is the top-level title, even when a submenu
        // further down is open as well.
        if (sub && gtk_widget_get_mapped(sub)) open = shownTitle(GTK_WIDGET(c->data));
    }
    return open;
}

bool activateRenderedMenuItem(GtkWidget* slot, const std::string& path) {
    GtkWidget* widget = findRenderedMenuItem(slot, path);
    if (!widget || !gtk_widget_is_sensitive(widget)) return false;
    // Takes the same path as a click. For an ordinary leaf, true means the choice was accepted for
    // activation; the delegate hears of it later, from the main loop.
    gtk_menu_item_activate(GTK_MENU_ITEM(widget));
    return true;
}

}  // namespace quorvane
