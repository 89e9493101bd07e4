#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtk/gtk.h>

namespace quorvane {

// Lets the shell take a drag of a document file from the web view; every other drag stays the
// web view's, so the page gets it as an ordinary drop. `documentIn` decides, from the drag's URI
// list, which file (if any) is the document; `dropped` gets that file's path.
using DocumentInDrop = std::function<std::optional<std::string>(const std::vector<std::string>& uris)>;
void acceptDocumentDrops(GtkWidget* webView, DocumentInDrop documentIn, std::function<void(const std::string&)> dropped);

}  // namespace quorvane
