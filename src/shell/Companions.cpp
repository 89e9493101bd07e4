// The delegate's companions, made on first use, and the reports it hands to them.
#include "documents/Documents.h"
#include "hosting/AppFiles.h"
#include "menus/CommandMenus.h"
#include "menus/HelpSearch.h"
#include "renderer/TavrelLink.h"
#include "shell/AppDelegate.h"

namespace quorvane {

// Makes the menus on first call; later calls return the same object.
CommandMenus& AppDelegate::menus() {
    if (!menus_) menus_ = std::make_unique<CommandMenus>(this);
    return *menus_;
}

HelpSearch& AppDelegate::helpSearch() {
    // Calling menus() for the constructor argument creates the command menus first if they do not
    // exist yet.
    if (!helpSearch_) helpSearch_ = std::make_unique<HelpSearch>(this, menus());
    return *helpSearch_;
}

Documents& AppDelegate::documents() {
    if (!documents_) documents_ = std::make_unique<Documents>(this);
    return *documents_;
}

// The same object as documents(), seen through its DocumentActions interface, and made here if
// nothing has needed it before.
DocumentActions& AppDelegate::documentActions() { return documents(); }

RendererLink& AppDelegate::renderer() {
    if (!renderer_) renderer_ = std::make_unique<TavrelLink>(*this);
    return *renderer_;
}

std::optional<std::string> AppDelegate::offerFile(const std::string& path) {
    if (!files) return std::nullopt;
    return files->offer(path);
}

std::optional<std::string> AppDelegate::offeredFile(const std::string& offered, bool take) {
    if (!files) return std::nullopt;
    // The caller's `take` picks between takeText and offeredFile for the same offered name.
    return take ? files->takeText(offered) : files->offeredFile(offered);
}

void AppDelegate::menuItemChosen(const MenuItem& item) { menus().choose(item); }

void AppDelegate::menuTracking(bool open) { menus().trackingChanged(open); }

std::optional<std::vector<MenuItem>> AppDelegate::menuWillOpen(const MenuItem& menu) {
    // A "menus" menu is told it is opening and still returns nothing; only a "documents" menu gets
    // a list of items back.
    if (menu.menuDelegate == "menus") menus().menuWillOpen(menu);
    if (menu.menuDelegate == "documents") return documents().menuNeedsUpdate();
    return std::nullopt;
}

void AppDelegate::applicationOpenFiles(const std::vector<std::string>& paths) {
    // Only the first path is opened; the others in the list are ignored.
    if (!paths.empty()) documents().open(paths.front(), false, 0);
}

}  // namespace quorvane
