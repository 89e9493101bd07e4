#pragma once
#include <optional>
#include <string>
#include <vector>

namespace quorvane::ShellWebView {

// The one document file of a drag, given the drag's URI list: exactly one file URI whose
// extension, in lower case, is "quorvane". Anything else is the page's drop.
std::optional<std::string> quorvaneFile(const std::vector<std::string>& uris);

}  // namespace quorvane::ShellWebView
