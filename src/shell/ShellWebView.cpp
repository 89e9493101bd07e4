#include "shell/ShellWebView.h"

#include <glib.h>

#include "documents/Documents.h"
#include "platform/Files.h"

namespace quorvane::ShellWebView {

std::optional<std::string> quorvaneFile(const std::vector<std::string>& uris) {
    std::vector<std::optional<std::string>> files;
    for (const auto& uri : uris) {
        // Only file URIs count; a web link or a text in the list is not a file. A file on
        // another host counts as a file but is no document here.
        gchar* path = g_filename_from_uri(uri.c_str(), nullptr, nullptr);
        if (!path) continue;
        g_free(path);
        files.push_back(localPathFromURI(uri));
    }
    if (files.size() != 1 || !files.front() || lowercaseExtension(*files.front()) != Documents::kExtension)
        return std::nullopt;
    return files.front();
}

}  // namespace quorvane::ShellWebView
