/*
 * Keeps finished loads in arrival order in one deque, with a running total of their reported sizes
 * that every change to the deque must keep in step. Storing a load evicts from the front until
 * count and total fit the limits. A lookup tells an unknown id from a load without a body, and
 * bytes become text or Base64 by type, then charset.
 */
#include "automation/ResponseBodies.h"

#include <algorithm>

#include <glib.h>

#include "automation/Base64Text.h"

namespace quorvane {

void ResponseBodies::keep(const std::string& requestId, Entry entry) {
    for (auto it = entries_.begin(); it != entries_.end(); ++it)
        if (it->first == requestId) {
            total_ -= it->second.size;
            entries_.erase(it);
            break;
        }
    // Too large to give: known, with nothing kept for it.
    if (entry.size > limits_.oneMost) {
        // The entry stays without its body, so find answers kNoData rather than kNoResource; size
        // zero keeps it from using the budget.
        entry.body.reset();
        entry.size = 0;
    }
    total_ += entry.size;
    entries_.emplace_back(requestId, std::move(entry));
    // With the default limits, ten bodies of 20,000,000 bytes just fit; an eleventh drops the
    // oldest.
    while (!entries_.empty() && (entries_.size() > limits_.entries || total_ > limits_.totalBytes)) {
        total_ -= entries_.front().second.size;
        entries_.pop_front();
    }
}

void ResponseBodies::newDocument(const std::string& loaderId) {
    std::erase_if(entries_, [&loaderId](const auto& e) { return e.second.loaderId != loaderId; });
    total_ = 0;
    for (const auto& e : entries_) total_ += e.second.size;
}

void ResponseBodies::clear() {
    entries_.clear();
    total_ = 0;
}

// The pointer leads into the deque, so use it before the next keep, newDocument or clear.
const ResponseBodies::Entry* ResponseBodies::find(const std::string& requestId, std::string& error) const {
    for (const auto& [id, entry] : entries_)
        if (id == requestId) {
            if (entry.body) return &entry;
            error = kNoData;
            return nullptr;
        }
    error = kNoResource;
    return nullptr;
}

namespace {

bool textual(const std::string& mimeType, const std::string& type) {
    // The resource type outranks the MIME type: image/svg+xml loaded as an Image goes out as
    // Base64.
    if (type == "Image" || type == "Media" || type == "Font") return false;
    std::string m = mimeType;
    for (char& c : m) c = static_cast<char>(g_ascii_tolower(c));
    auto endsWith = [&m](const char* tail) {
        std::string t = tail;
        return m.size() >= t.size() && m.compare(m.size() - t.size(), t.size(), t) == 0;
    };
    return m.rfind("text/", 0) == 0 || m == "application/javascript" || m == "application/x-javascript" ||
           m == "application/ecmascript" || m == "application/json" || m == "application/xml" ||
           m == "application/xhtml+xml" || endsWith("+json") || endsWith("+xml");
}

}  // namespace

Json ResponseBodies::bodyJson(const std::string& bytes, const Entry& entry) {
    if (textual(entry.mimeType, entry.type)) {
        std::string charset = entry.charset;
        for (char& c : charset) c = static_cast<char>(g_ascii_tolower(c));
        if (charset.empty() || charset == "utf-8" || charset == "utf8") {
            // Invalid UTF-8 falls through to Base64, as JSON text could not carry it.
            if (g_utf8_validate(bytes.data(), static_cast<gssize>(bytes.size()), nullptr))
                return {{"body", bytes}, {"base64Encoded", false}};
        } else {
            gsize written = 0;
            gchar* converted = g_convert(bytes.data(), static_cast<gssize>(bytes.size()), "UTF-8", charset.c_str(), nullptr,
                                         &written, nullptr);
            // Null for an unknown charset or bytes invalid in it; Base64 then keeps them exact.
            if (converted) {
                std::string text(converted, written);
                g_free(converted);
                return {{"body", text}, {"base64Encoded", false}};
            }
        }
    }
    return {{"body", base64(bytes)}, {"base64Encoded", true}};
}

}  // namespace quorvane
