// The items of the bar whose target is the documents, by their action.
#include "documents/Documents.h"

namespace quorvane {

void Documents::menuAction(const MenuItem& item) {
    const std::string& a = item.action;
    if (a == "openItem:") openItem();
    else if (a == "importItem:") importItem();
    else if (a == "saveItem:") saveItem();
    else if (a == "saveAsItem:") saveAsItem();
    else if (a == "revertItem:") revertItem();
    else if (a == "openRecent:") openRecent(item);
    else if (a == "clearRecents:") clearRecents();
}

}  // namespace quorvane
