#pragma once
#include <functional>
#include <string>

#include <gtk/gtk.h>

namespace quorvane {

// Lets the shell take a drag of one document file from the web view; every other drag stays
// the web view's, so the page gets it as an ordinary drop. `dropped` gets the file's path.
void acceptDocumentDrops(GtkWidget* webView, std::function<void(const std::string&)> dropped);

}  // namespace quorvane
