#pragma once
#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/ItemSearch.h"
#include "platform/Json.h"
#include "platform/Lifetime.h"
#include "platform/gtk/GRef.h"

namespace quorvane {

class GtkWindowImpl;

// The Help menu's search as a command palette: a popover under the menu bar listing the menu
// items whose titles match and the page's help topics, updated as the user types.
class GtkHelpSearch {
public:
    // The window's one palette, made on first use.
    static GtkHelpSearch& forWindow(GtkWindowImpl& window);
    ~GtkHelpSearch();

    void present();
    // Development gates: types `text` into the entry and reports the rows once the help topics
    // are in, as {"kind": "menu" or "topic", "title", "detail"}.
    void gateType(const std::string& text, const std::function<void(Json)>& done);
    // Chooses the row at `index` as Return would; false when there is none.
    bool gateChoose(size_t index);
    // {"open", "text" (the entry's), "rows"} as the user sees them now.
    Json gateState() const;

private:
    explicit GtkHelpSearch(GtkWindowImpl& window);
    static void onWindowDestroyed(GtkWidget* widget, gpointer self);
    static void onSearchChanged(GtkSearchEntry* entry, gpointer self);
    static void onStopSearch(GtkSearchEntry* entry, gpointer self);
    static void onEntryActivate(GtkEntry* entry, gpointer self);
    static gboolean onEntryKey(GtkWidget* entry, GdkEventKey* event, gpointer self);
    static void onRowActivated(GtkListBox* list, GtkListBoxRow* row, gpointer self);
    static gboolean onWindowKey(GtkWidget* window, GdkEventKey* event, gpointer self);
    void runSearch(const std::string& text, const std::function<void()>& done);
    void addRow(const std::string& kind, const std::string& title, const std::string& detail, const std::string& name,
                GtkWidget* item = nullptr);
    void clearRows();
    void move(int by);
    void choose(GtkListBoxRow* row);
    Json rows() const;

    GtkWindowImpl& window_;
    ItemSearchHandler* handler() const;
    std::string lastText_;
    GRef<GtkWidget> popover_;
    GtkWidget* entry_;
    GtkWidget* list_;
    GtkWidget* empty_;
    unsigned generation_ = 0;
    Lifetime lifetime_;
};

}  // namespace quorvane
