// The page's boot handshake: its host API version is asked until it answers, and only a page
// that speaks this application's version gets the menus and the queued opens.
#include "documents/Documents.h"
#include "menus/CommandMenus.h"
#include "shell/AppDelegate.h"

namespace quorvane {

// Asks the page for its version and calls itself again every 0.1 s until an answer settles the
// matter. didFinishNavigation starts it at 0. If the menus are already running, it only refreshes
// their model.
void AppDelegate::startMenusWhenBooted(int tries) {
    if (menusStarted) {
        menus().refreshModel();
        return;
    }
    if (!web_) return;
    auto alive = lifetime_.guard();
    // A poll of a page that has since gone away says nothing about the new one.
    uint64_t generation = pageGeneration_;
    web_->callAsync("return window.quorvaneHost ? quorvaneHost.version : 0", Json::object(),
                   [this, alive, tries, generation](ScriptResult result) {
                       // The alive test must come first, since the generation is read through
                       // `this`.
                       if (!alive || generation != pageGeneration_) return;
                       if (result.value && result.value->is_number_integer()) {
                           const Json& value = *result.value;
                           bool unsignedValue = value.is_number_unsigned();
                           // Compares in the type the JSON number holds. An unsigned value beyond
                           // the signed range, read as int64_t, would turn negative and look older
                           // instead of newer.
                           bool isOurs = unsignedValue ? value.get<uint64_t>() == uint64_t(kHostApiVersion)
                                                       : value.get<int64_t>() == kHostApiVersion;
                           bool isNewer = unsignedValue ? value.get<uint64_t>() >= 2 : value.get<int64_t>() >= 2;
                           if (isOurs) {
                               // From here on, quitting goes through the documents, because
                               // applicationShouldTerminate checks this flag. The menus follow the
                               // new page before the queued opens are sent to it.
                               menusStarted = true;
                               menus().followNewPage();
                               documents().openQueued();
                               return;
                           }
                           // A newer page will not change its answer, so polling ends here. A gate
                           // run has only the log line, with no sheet to wait on.
                           if (isNewer) {
                               std::string v = value.dump();
                               append("errors", "host API version " + v + ", this app speaks 1");
                               if (!gate) {
                                   platform_.dialogs.sheet({"This copy of Quorvane's page does not match the app",
                                                           "Page host API " + v +
                                                               ", app 1. Menus and documents are off; update Quorvane.",
                                                           {}},
                                                          [](int) {});
                               }
                               return;
                           }
                       }
                       // A missing host (0), a failed script, a non-integer or an older version
                       // all lead here. Tries 0 to 299 each schedule another, so the page is asked
                       // at most 301 times, with 30 s of waiting in between.
                       if (tries <= 299) {
                           platform_.dispatch.after(0.1, [this, alive, tries, generation] {
                               if (alive && generation == pageGeneration_) startMenusWhenBooted(tries + 1);
                           });
                       }
                   });
}

}  // namespace quorvane
