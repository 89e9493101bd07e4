#pragma once
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/Json.h"
#include "platform/WebView.h"

namespace quorvane {

// What Page.printToPDF asks for, checked: the paper, margins, scale and pages the engine can lay
// out. None, with `error` said, when a parameter is out of range or asks for what the engine
// cannot do (headers and footers, the document's own page size).
std::optional<PrintRequest> printRequestFrom(const Json& params, std::string& error);

// "1-5, 8, 11-13" as 0-based inclusive ranges; "-3" runs from the first page, "4-" to the last.
// An empty text is every page (no ranges).
std::optional<std::vector<std::pair<int, int>>> parsePageRanges(const std::string& text, std::string& error);

}  // namespace quorvane
