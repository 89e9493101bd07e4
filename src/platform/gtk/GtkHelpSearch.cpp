/*
 * Runs a search popover over the window's menu items and the help topics of its ItemSearchHandler.
 * Typing leads through onSearchChanged() to runSearch(), which lists the ranked menu matches at
 * once and appends the topics when the handler answers; Return or a click leads to choose(), which
 * closes the popover and runs the row. Each list row carries a Row with what choose() and rows()
 * need. generation_ discards answers to an outdated query, lastText_ prevents a repeated search,
 * and lifetime_ cuts off callbacks once the palette is gone.
 */
#include "platform/gtk/GtkHelpSearch.h"

#include <algorithm>

#include "platform/gtk/Callback.h"
#include "platform/gtk/GtkMenuBar.h"
#include "platform/gtk/GtkWindowImpl.h"

namespace quorvane {

namespace {

// The keys under which the palette hangs on its window and a Row on its list row; storing and
// looking up must use the same one.
const char* const kPaletteKey = "quorvane-help-search";
const char* const kRowKey = "quorvane-help-row";
// Menu items shown for one query; the help topics bring their own limit.
const size_t kMenuRows = 12;
const int kTopicLimit = 10;

// One result; a menu row keeps the very item it lists, so items of the same title stay apart.
struct Row {
    // kind is "menu" or "topic" and decides what choose() does. name is the menu item's command or
    // the topic's name, and item stays null for topics.
    std::string kind, title, detail, name;
    GtkWidget* item = nullptr;

    Row(std::string kind, std::string title, std::string detail, std::string name, GtkWidget* widget)
        : kind(std::move(kind)), title(std::move(title)), detail(std::move(detail)), name(std::move(name)), item(widget) {
        // GTK sets item to null when the widget goes away, so a row can outlive the menu it came
        // from without a dangling pointer.
        if (item) g_object_add_weak_pointer(G_OBJECT(item), reinterpret_cast<gpointer*>(&item));
    }
    ~Row() {
        // The weak pointer is registered by the address of this field, so it has to be withdrawn
        // before the Row's memory is freed.
        if (item) g_object_remove_weak_pointer(G_OBJECT(item), reinterpret_cast<gpointer*>(&item));
    }
    // A copy would hold an item pointer that was never registered, and its destructor would
    // withdraw a registration that does not exist.
    Row(const Row&) = delete;
    Row& operator=(const Row&) = delete;
};

// What a screen reader says for a control that shows no label of its own.
void nameForScreenReaders(GtkWidget* widget, const std::string& name, const std::string& description = {}) {
    AtkObject* accessible = gtk_widget_get_accessible(widget);
    atk_object_set_name(accessible, name.c_str());
    if (!description.empty()) atk_object_set_description(accessible, description.c_str());
}

std::string lowerTrimmed(const std::string& text) {
    // g_strstrip() works in place and returns the pointer it was given, so copy is still the start
    // of the allocation and can be freed.
    g_autofree gchar* copy = g_strstrip(g_strdup(text.c_str()));
    g_autofree gchar* down = g_utf8_strdown(copy, -1);
    return down;
}

// How well a title matches the query: 0 when it starts with it, 1 when a word of it does, 2 for
// any other match, -1 for none.
int rank(const std::string& title, const std::string& query) {
    // The query must already be lowered and trimmed, and not empty. For "in", "Insert" gives 0,
    // "Zoom In" 1, "Print" 2 and "Copy" -1.
    std::string lower = lowerTrimmed(title);
    size_t at = lower.find(query);
    if (at == std::string::npos) return -1;
    if (at == 0) return 0;
    // A later match can be better than the first: in "find in page", "in" is found at 1 after an
    // "f", then at 5 after a space, which gives 1. A match at 0 has returned already, so at - 1
    // stays within the string.
    for (; at != std::string::npos; at = lower.find(query, at + 1))
        if (!g_ascii_isalnum(lower[at - 1])) return 1;
    return 2;
}

}  // namespace

GtkHelpSearch& GtkHelpSearch::forWindow(GtkWindowImpl& window) {
    auto* existing = static_cast<GtkHelpSearch*>(g_object_get_data(G_OBJECT(window.widget()), kPaletteKey));
    if (existing) return *existing;
    // The window keeps its palette.
    auto* made = keepWithObject(window.widget(), kPaletteKey, std::unique_ptr<GtkHelpSearch>(new GtkHelpSearch(window)));
    g_signal_connect(window.widget(), "destroy", G_CALLBACK(onWindowDestroyed), made);
    return *made;
}

// Gone with the window, while its widgets can still be let go of properly.
void GtkHelpSearch::onWindowDestroyed(GtkWidget* widget, gpointer) { g_object_set_data(G_OBJECT(widget), kPaletteKey, nullptr); }

void GtkHelpSearch::onSearchChanged(GtkSearchEntry* entry, gpointer self) {
    auto* palette = static_cast<GtkHelpSearch*>(self);
    std::string text = gtk_entry_get_text(GTK_ENTRY(entry));
    // Typing that ends where the last search began asks nothing new.
    if (text != palette->lastText_) palette->runSearch(text, {});
}

void GtkHelpSearch::onStopSearch(GtkSearchEntry*, gpointer self) {
    gtk_popover_popdown(GTK_POPOVER(static_cast<GtkHelpSearch*>(self)->popover_.get()));
}

void GtkHelpSearch::onEntryActivate(GtkEntry*, gpointer self) {
    auto* palette = static_cast<GtkHelpSearch*>(self);
    GtkListBoxRow* row = gtk_list_box_get_selected_row(GTK_LIST_BOX(palette->list_));
    // addRow() selects the first row it adds, so the best match is normally what Return runs; row
    // 0 stands in if nothing is selected, and an empty list does nothing.
    if (!row) row = gtk_list_box_get_row_at_index(GTK_LIST_BOX(palette->list_), 0);
    if (row) palette->choose(row);
}

// Up and Down move through the results while the caret stays in the entry.
gboolean GtkHelpSearch::onEntryKey(GtkWidget*, GdkEventKey* event, gpointer self) {
    auto* palette = static_cast<GtkHelpSearch*>(self);
    switch (event->keyval) {
        // TRUE keeps the key from the entry, which would otherwise act on it as well.
        case GDK_KEY_Down: case GDK_KEY_KP_Down: palette->move(1); return TRUE;
        case GDK_KEY_Up: case GDK_KEY_KP_Up: palette->move(-1); return TRUE;
        case GDK_KEY_Page_Down: palette->move(5); return TRUE;
        case GDK_KEY_Page_Up: palette->move(-5); return TRUE;
        default: return FALSE;
    }
}

void GtkHelpSearch::onRowActivated(GtkListBox*, GtkListBoxRow* row, gpointer self) {
    static_cast<GtkHelpSearch*>(self)->choose(row);
}

// Keys typed in the palette stay there: while it is open no menu accelerator runs (Ctrl+Z is
// the entry's, not Undo's), and Backspace edits the query instead of the page's selection.
gboolean GtkHelpSearch::onWindowKey(GtkWidget* widget, GdkEventKey* event, gpointer self) {
    auto* palette = static_cast<GtkHelpSearch*>(self);
    if (!gtk_widget_get_visible(palette->popover_)) return FALSE;
    // Handlers connected to the window run before its own key handling, which is where
    // accelerators are tried. This passes the key straight to the focused widget and its parents,
    // and the TRUE below stops the rest, even for a key that nobody used.
    gtk_window_propagate_key_event(GTK_WINDOW(widget), event);
    return TRUE;
}

// Read from the window on each call, so a handler set or replaced after the palette was made is
// the one used. It can be null: runSearch() then lists nothing, not even menu items.
ItemSearchHandler* GtkHelpSearch::handler() const { return window_.itemSearch; }

GtkHelpSearch::GtkHelpSearch(GtkWindowImpl& window) : window_(window) {
    // popover_ holds a reference of its own, while entry_, list_ and empty_ are plain pointers to
    // widgets that live inside the popover.
    popover_ = GRef<GtkWidget>(gtk_popover_new(window.menuBarSlot()));
    gtk_popover_set_position(GTK_POPOVER(popover_.get()), GTK_POS_BOTTOM);
    gtk_popover_set_modal(GTK_POPOVER(popover_.get()), TRUE);
    // Shown and gone at once: a fading popover hands the focus back when its fade ends, which
    // would take the keys of a palette opened again meanwhile.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_popover_set_transitions_enabled(GTK_POPOVER(popover_.get()), FALSE);
    G_GNUC_END_IGNORE_DEPRECATIONS

    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
    gtk_container_set_border_width(GTK_CONTAINER(box), 8);
    entry_ = gtk_search_entry_new();
    gtk_entry_set_placeholder_text(GTK_ENTRY(entry_), "Search commands and help");
    gtk_widget_set_size_request(entry_, 440, -1);
    list_ = gtk_list_box_new();
    gtk_list_box_set_selection_mode(GTK_LIST_BOX(list_), GTK_SELECTION_BROWSE);
    gtk_list_box_set_activate_on_single_click(GTK_LIST_BOX(list_), TRUE);
    GtkWidget* scroll = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroll), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
    gtk_scrolled_window_set_max_content_height(GTK_SCROLLED_WINDOW(scroll), 360);
    // The list takes the height its rows need, up to the 360 pixels set above, and scrolls beyond
    // that.
    gtk_scrolled_window_set_propagate_natural_height(GTK_SCROLLED_WINDOW(scroll), TRUE);
    gtk_container_add(GTK_CONTAINER(scroll), list_);
    empty_ = gtk_label_new("No matching commands");
    gtk_style_context_add_class(gtk_widget_get_style_context(empty_), "dim-label");
    gtk_box_pack_start(GTK_BOX(box), entry_, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), scroll, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(box), empty_, FALSE, FALSE, 0);
    gtk_container_add(GTK_CONTAINER(popover_.get()), box);
    gtk_widget_show_all(box);
    // show_all() has just shown this label too; it stays hidden until runSearch() knows that both
    // menu and topics gave nothing.
    gtk_widget_hide(empty_);
    nameForScreenReaders(popover_, "Search Commands");
    nameForScreenReaders(entry_, "Search commands and help");
    nameForScreenReaders(list_, "Matching commands and help topics");

    g_signal_connect(entry_, "search-changed", G_CALLBACK(onSearchChanged), this);
    g_signal_connect(entry_, "stop-search", G_CALLBACK(onStopSearch), this);
    g_signal_connect(entry_, "activate", G_CALLBACK(onEntryActivate), this);
    g_signal_connect(entry_, "key-press-event", G_CALLBACK(onEntryKey), this);
    g_signal_connect(list_, "row-activated", G_CALLBACK(onRowActivated), this);
    g_signal_connect(window.widget(), "key-press-event", G_CALLBACK(onWindowKey), this);
}

// Pending answers are cut off first, then the signals that carry this pointer, and only then is
// the popover taken down, so nothing that its destruction sets off can call back into a
// half-destroyed palette.
GtkHelpSearch::~GtkHelpSearch() {
    lifetime_.end();
    for (GtkWidget* widget : {window_.widget(), entry_, list_}) g_signal_handlers_disconnect_by_data(widget, this);
    // Detaching drops the hold the menu bar slot had on the popover; the reference in popover_
    // keeps it valid for the destroy call.
    gtk_popover_set_relative_to(GTK_POPOVER(popover_.get()), nullptr);
    gtk_widget_destroy(popover_);
}

// Opens the palette afresh, without the text and rows of the last time.
void GtkHelpSearch::present() {
    gtk_popover_set_relative_to(GTK_POPOVER(popover_.get()), window_.menuBarSlot());
    GtkAllocation area;
    gtk_widget_get_allocation(window_.menuBarSlot(), &area);
    // A strip one pixel wide in the middle of the slot, so the popover opens centred under it: a
    // slot 800 wide and 30 high gives {400, 0, 1, 30}.
    GdkRectangle point{area.width / 2, 0, 1, area.height};
    gtk_popover_set_pointing_to(GTK_POPOVER(popover_.get()), &point);
    gtk_entry_set_text(GTK_ENTRY(entry_), "");
    // Otherwise typing the same query as last time would look like nothing new to
    // onSearchChanged() and leave the list empty.
    lastText_.clear();
    clearRows();
    gtk_popover_popup(GTK_POPOVER(popover_.get()));
    gtk_widget_grab_focus(entry_);
}

void GtkHelpSearch::clearRows() {
    // This list is a copy, so destroying rows while walking it is fine; only the list itself is
    // freed at the end. Each Row goes with its widget.
    g_autoptr(GList) children = gtk_container_get_children(GTK_CONTAINER(list_));
    for (GList* c = children; c; c = c->next) gtk_widget_destroy(GTK_WIDGET(c->data));
    gtk_widget_hide(empty_);
}

void GtkHelpSearch::addRow(const std::string& kind, const std::string& title, const std::string& detail,
                           const std::string& name, GtkWidget* item) {
    GtkWidget* row = gtk_list_box_row_new();
    // The Row belongs to the list row from here on and is freed with it.
    keepWithObject(row, kRowKey, std::make_unique<Row>(kind, title, detail, name, item));
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
    gtk_container_set_border_width(GTK_CONTAINER(box), 4);
    GtkWidget* titleLabel = gtk_label_new(title.c_str());
    gtk_label_set_xalign(GTK_LABEL(titleLabel), 0);
    gtk_label_set_ellipsize(GTK_LABEL(titleLabel), PANGO_ELLIPSIZE_END);
    gtk_label_set_max_width_chars(GTK_LABEL(titleLabel), 60);
    GtkWidget* detailLabel = gtk_label_new(detail.c_str());
    gtk_style_context_add_class(gtk_widget_get_style_context(detailLabel), "dim-label");
    gtk_box_pack_start(GTK_BOX(box), titleLabel, TRUE, TRUE, 0);
    gtk_box_pack_end(GTK_BOX(box), detailLabel, FALSE, FALSE, 0);
    // A topic title may be cut short by the ellipsis, so the tooltip gives it in full.
    if (kind == "topic") gtk_widget_set_tooltip_text(row, title.c_str());
    nameForScreenReaders(row, title, detail);
    gtk_container_add(GTK_CONTAINER(row), box);
    gtk_widget_show_all(row);
    gtk_container_add(GTK_CONTAINER(list_), row);
    // Keeps the first row selected as more arrive: the best menu match, or the first topic when no
    // menu item matched.
    if (!gtk_list_box_get_selected_row(GTK_LIST_BOX(list_))) gtk_list_box_select_row(GTK_LIST_BOX(list_), GTK_LIST_BOX_ROW(row));
}

// Starts a search and replaces the rows. done runs once the topics are in, or at once for a blank
// query or a missing handler; it does not run if a newer search overtakes this one.
void GtkHelpSearch::runSearch(const std::string& text, const std::function<void()>& done) {
    unsigned generation = ++generation_;
    lastText_ = text;
    clearRows();
    std::string query = lowerTrimmed(text);
    if (query.empty() || !handler()) {
        if (done) done();
        return;
    }
    // Every item of the bar as it shows, the application's own included; titles that start with
    // the query first, then those with a word that does, then the rest, each in menu order.
    std::vector<std::pair<int, RenderedItem>> matches;
    for (auto& item : renderedMenuItems(window_.menuBarSlot()))
        if (int r = rank(item.title, query); r >= 0) matches.emplace_back(r, std::move(item));
    std::stable_sort(matches.begin(), matches.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // Cut only after sorting, so with 20 matches the 8 ranked lowest are the ones left out.
    if (matches.size() > kMenuRows) matches.resize(kMenuRows);
    for (const auto& [r, item] : matches) addRow("menu", item.title, item.path, item.command, item.widget);
    // The handler gets the text as typed; only the menu matching uses the lowered, trimmed form.
    handler()->searchForItems(text, kTopicLimit, lifetime_.bind([this, generation, done](const std::vector<std::string>& names) {
        // A later runSearch() has raised generation_ and cleared the list, so these topics would
        // land among another query's rows.
        if (generation != generation_) return;
        for (const auto& name : names) {
            auto titles = handler()->localizedTitles(name);
            addRow("topic", titles.empty() ? name : titles.front(), "Help", name);
        }
        // Decided only now, since until the topics arrive an empty list does not mean that nothing
        // matches.
        gtk_widget_set_visible(empty_, gtk_list_box_get_row_at_index(GTK_LIST_BOX(list_), 0) == nullptr);
        if (done) done();
    }));
}

// Moves the selection by a number of rows and stops at the ends instead of wrapping. With 7 rows
// and index 4 selected, Page Down asks for 9 and gets 6. With no selection, any key goes to the
// first row.
void GtkHelpSearch::move(int by) {
    GtkListBox* list = GTK_LIST_BOX(list_);
    GtkListBoxRow* selected = gtk_list_box_get_selected_row(list);
    int count = 0;
    while (gtk_list_box_get_row_at_index(list, count)) ++count;
    if (!count) return;
    int at = selected ? gtk_list_box_row_get_index(selected) + by : 0;
    at = std::clamp(at, 0, count - 1);
    GtkListBoxRow* row = gtk_list_box_get_row_at_index(list, at);
    gtk_list_box_select_row(list, row);
    // Keep the chosen row in view.
    GtkAdjustment* adj = gtk_list_box_get_adjustment(list);
    GtkAllocation a;
    gtk_widget_get_allocation(GTK_WIDGET(row), &a);
    if (adj) gtk_adjustment_clamp_page(adj, a.y, a.y + a.height);
}

// Closes the palette and runs what the row stands for. Topics go to the handler by name, menu rows
// activate the very widget they list, and an item that is greyed out does nothing.
void GtkHelpSearch::choose(GtkListBoxRow* row) {
    auto* data = static_cast<Row*>(g_object_get_data(G_OBJECT(row), kRowKey));
    if (!data) return;
    // Copied, and the item referenced, before anything runs: a command may lead to the rows being
    // cleared, which frees data.
    std::string kind = data->kind, name = data->name;
    GRef<GtkWidget> item(data->item);
    // Closed before the command runs, so that onWindowKey() no longer holds the window's keys by
    // then.
    gtk_popover_popdown(GTK_POPOVER(popover_.get()));
    if (kind == "menu") {
        // A bar rebuilt since the search took its items with it: nothing to run then.
        if (item && gtk_widget_is_sensitive(item)) gtk_menu_item_activate(GTK_MENU_ITEM(item.get()));
    } else if (handler()) {
        handler()->performAction(name);
    }
}

// Reads the rows back from the list itself, in the order shown. "command" holds the topic's name
// for a topic row.
Json GtkHelpSearch::rows() const {
    Json out = Json::array();
    g_autoptr(GList) children = gtk_container_get_children(GTK_CONTAINER(list_));
    for (GList* c = children; c; c = c->next) {
        if (auto* r = static_cast<Row*>(g_object_get_data(G_OBJECT(c->data), kRowKey)))
            out.push_back({{"kind", r->kind}, {"title", r->title}, {"detail", r->detail}, {"command", r->name}});
    }
    return out;
}

void GtkHelpSearch::gateType(const std::string& text, const std::function<void(Json)>& done) {
    present();
    // The entry's own delayed change signal then finds this text already searched.
    gtk_entry_set_text(GTK_ENTRY(entry_), text.c_str());
    // This sets lastText_ to the text at once, ahead of the delayed signal.
    runSearch(text, lifetime_.bind([this, done] { done(rows()); }));
}

Json GtkHelpSearch::gateState() const {
    return {{"open", bool(gtk_widget_get_visible(popover_))}, {"text", gtk_entry_get_text(GTK_ENTRY(entry_))}, {"rows", rows()}};
}

bool GtkHelpSearch::gateChoose(size_t index) {
    GtkListBoxRow* row = gtk_list_box_get_row_at_index(GTK_LIST_BOX(list_), int(index));
    if (!row) return false;
    choose(row);
    return true;
}

}  // namespace quorvane
