/*
 * Gathers text lines into capped lists within one JSON object, passing error and console lines to
 * a listener first.
 */
#include "app/Report.h"

namespace quorvane {

Report::Report() : values_(Json::object()) {
    values_["errors"] = Json::array();
    values_["console"] = Json::array();
}

void Report::append(const std::string& kind, const std::string& text) {
    if (onLine && (kind == "errors" || kind == "console")) onLine(kind, text);

    Json& slot = values_[kind];
    bool isLines = slot.is_array();
    if (isLines) {
        for (const auto& line : slot) {
            if (!line.is_string()) {
                isLines = false;
                break;
            }
        }
    }
    // A new key is null here and becomes a list; a directly stored value such as [1] is discarded.
    if (!isLines) slot = Json::array();
    // The earliest 200 lines stay; later ones are dropped.
    if (slot.size() < kMaxLines) slot.push_back(text);
}

}  // namespace quorvane
