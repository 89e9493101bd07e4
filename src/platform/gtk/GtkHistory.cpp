// The view's session history as the engine's back-forward list keeps it. Each item is given a
// number the first time it is listed, kept on the item itself, so a client's id names the same
// entry however the list moves.
#include "platform/gtk/GtkWebViewImpl.h"

namespace quorvane {

namespace {

GQuark itemIdQuark() {
    static const GQuark quark = g_quark_from_static_string("quorvane-history-id");
    return quark;
}

int64_t itemId(WebKitBackForwardListItem* item) {
    static int64_t next = 1;
    auto id = reinterpret_cast<intptr_t>(g_object_get_qdata(G_OBJECT(item), itemIdQuark()));
    if (id == 0) {
        id = static_cast<intptr_t>(next++);
        g_object_set_qdata(G_OBJECT(item), itemIdQuark(), reinterpret_cast<gpointer>(id));
    }
    return id;
}

HistoryEntry entryOf(WebKitBackForwardListItem* item) {
    const char* uri = webkit_back_forward_list_item_get_uri(item);
    const char* title = webkit_back_forward_list_item_get_title(item);
    return {itemId(item), uri ? uri : "", title ? title : ""};
}

// Oldest first, with the current item where it stands. Items are taken by their distance from
// the current one: the engine's back and forward lists are not both nearest first.
std::vector<WebKitBackForwardListItem*> items(WebKitBackForwardList* list, int& current) {
    g_autoptr(GList) back = webkit_back_forward_list_get_back_list(list);
    g_autoptr(GList) forward = webkit_back_forward_list_get_forward_list(list);
    const int behind = static_cast<int>(g_list_length(back)), ahead = static_cast<int>(g_list_length(forward));
    std::vector<WebKitBackForwardListItem*> out;
    current = -1;
    for (int distance = -behind; distance <= ahead; ++distance) {
        WebKitBackForwardListItem* item = webkit_back_forward_list_get_nth_item(list, distance);
        if (!item) continue;
        if (distance == 0) current = static_cast<int>(out.size());
        out.push_back(item);
    }
    return out;
}

}  // namespace

std::pair<std::vector<HistoryEntry>, int> GtkWebViewImpl::history() const {
    int current = -1;
    std::vector<HistoryEntry> entries;
    for (WebKitBackForwardListItem* item : items(webkit_web_view_get_back_forward_list(view_), current))
        entries.push_back(entryOf(item));
    return {entries, current};
}

bool GtkWebViewImpl::goToHistoryEntry(int64_t id) {
    int current = -1;
    for (WebKitBackForwardListItem* item : items(webkit_web_view_get_back_forward_list(view_), current)) {
        if (itemId(item) != id) continue;
        webkit_web_view_go_to_back_forward_list_item(view_, item);
        return true;
    }
    return false;
}

}  // namespace quorvane
