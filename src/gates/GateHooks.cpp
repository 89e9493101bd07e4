// Gate-only hooks for what a gate script cannot reach through the page: the window's close, the
// quit, the safe reopen, the Open Recent menu and drops on the web view.
#include "gates/GateHooks.h"

#include "documents/Documents.h"
#include "platform/Dispatch.h"
#include "platform/Window.h"

namespace quorvane {

Json gateDocuments(AppContext& app, Documents& docs, const Json& presets) {
    Json out = docs.gateDocuments(presets);
    out["recents"] = docs.recents();
    Json menu = Json::array();
    for (const auto& item : docs.menuNeedsUpdate()) {
        if (item.separator) menu.push_back("---");
        else menu.push_back({{"title", item.title}, {"action", item.action}, {"file", item.payload}});
    }
    out["recentMenu"] = std::move(menu);
    if (!presets.is_object()) return out;

    // The same decision the desktop's drop handler makes, on a drag's URI list.
    if (auto drop = presets.find("drop"); drop != presets.end() && drop->is_array()) {
        std::vector<std::string> uris;
        for (const auto& uri : *drop)
            if (uri.is_string()) uris.push_back(uri.get<std::string>());
        auto file = app.documentInDrop(uris);
        out["dropTaken"] = file ? Json(*file) : Json(nullptr);
        if (file) app.filesDropped({*file});
    }
    // Chooses an item of the Open Recent menu as it would open now, by index.
    if (auto pick = presets.find("openRecent"); pick != presets.end() && pick->is_number_unsigned()) {
        auto items = docs.menuNeedsUpdate();
        size_t index = pick->get<size_t>();
        out["openRecentChosen"] = index < items.size() && !items[index].separator;
        if (index < items.size() && !items[index].separator) app.menuItemChosen(items[index]);
    }
    // Half a second after this answer, so that the gate script can return its result first.
    if (auto act = presets.find("act"); act != presets.end() && act->is_string()) {
        const std::string what = act->get<std::string>();
        AppContext* context = &app;
        app.platform().dispatch.after(0.5, [context, what] {
            if (what == "close") {
                context->windowShouldClose([context](bool close) {
                    if (close && context->window()) context->window()->close();
                });
            } else if (what == "quit") {
                context->platform().app.terminate(false);
            } else if (what == "reopenSafe") {
                context->reopenSafe();
            }
        });
        out["act"] = what;
    }
    return out;
}

}  // namespace quorvane
