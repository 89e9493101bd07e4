#pragma once
#include <cstddef>
#include <deque>
#include <memory>
#include <string>
#include <utility>

#include "platform/Json.h"
#include "platform/WebView.h"

namespace quorvane {

// What Network.getResponseBody can give: the finished loads of the page's current document, by
// their protocol request id, within a budget as a browser keeps one page's network payloads.
// The engine keeps the bytes; this keeps its handles, counted by the sizes the answers reported.
class ResponseBodies {
public:
    struct Limits {
        size_t entries = 1000;
        size_t totalBytes = 200'000'000;  // of every body kept; the oldest go first
        size_t oneMost = 20'000'000;      // of one body: a larger one is known but not given
    };
    struct Entry {
        std::shared_ptr<ResponseBody> body;  // none: the load has nothing to give
        std::string loaderId;                // the document it was loaded for
        std::string mimeType, charset;
        std::string type;  // the protocol's resource type
        size_t size = 0;
    };

    explicit ResponseBodies(Limits limits) : limits_(limits) {}
    ResponseBodies() : ResponseBodies(Limits{}) {}

    // A finished load; a later one of the same id takes its place.
    void keep(const std::string& requestId, Entry entry);
    // A new main document: only the loads made for it (`loaderId`) stay.
    void newDocument(const std::string& loaderId);
    void clear();
    // The entry a client's request id names, or none with the error in the protocol's words.
    const Entry* find(const std::string& requestId, std::string& error) const;
    size_t size() const { return entries_.size(); }
    size_t oneMost() const { return limits_.oneMost; }

    static constexpr const char* kNoResource = "No resource with given identifier found";
    static constexpr const char* kNoData = "No data found for resource with given identifier";

    // The protocol's form of a body: text when its type is a textual one and the bytes read in
    // its charset, else Base64.
    static Json bodyJson(const std::string& bytes, const Entry& entry);

private:
    Limits limits_;
    std::deque<std::pair<std::string, Entry>> entries_;  // oldest first
    size_t total_ = 0;
};

}  // namespace quorvane
