#pragma once
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/Dispatch.h"
#include "platform/WebView.h"

namespace quorvane {

// Serves the page and its files from the web root through "quorvane-app", with the
// cross-origin isolation headers, and files offered to the page for one fetch each.
class AppFiles : public SchemeHandler, public std::enable_shared_from_this<AppFiles> {
public:
    using Headers = std::vector<std::pair<std::string, std::string>>;

    AppFiles(const std::string& webRoot, Dispatch& dispatch);
    ~AppFiles() override;
    AppFiles(const AppFiles&) = delete;
    AppFiles& operator=(const AppFiles&) = delete;

    // Makes `path` fetchable once; returns "/__open/<UUID>/<name>".
    std::string offer(const std::string& path);
    // The file of the offer at `offered` (its "/__open/" path), fetched or not, while its text
    // has not been taken.
    std::optional<std::string> offeredFile(const std::string& offered) const;
    // The same, for the page to read its text once: the offer is used up.
    std::optional<std::string> takeText(const std::string& offered);

    void start(std::shared_ptr<SchemeTask> task) override;
    void stop(SchemeTask* task) override;

    // What a request resolves to, before anything is read.
    struct Resolved {
        std::optional<std::string> file;
        std::string contentType = "application/octet-stream";
        Headers headers;
        bool inRoot = false;  // a web root file, not an offer
    };
    // Resolves a request URL; an offer it names is used up.
    Resolved resolve(const std::string& url);
    // The web root file for a decoded path, or none when it escapes the root.
    std::optional<std::string> rootFile(const std::string& path) const;
    static std::string contentTypeFor(const std::string& path);

    const std::string& root() const { return root_; }
    size_t activeCount() const { return active_.size(); }
    size_t offeredCount() const { return offered_.size(); }

private:
    // Answers a request for a web root file reached without links within the call, a small one
    // with its bytes and a larger one streamed; false when the request needs the full resolution.
    bool answerAtOnce(SchemeTask& task) const;
    static Resolved rootResolved(std::optional<std::string> file);

    struct Offer {
        std::string path;
        double at;
        bool fetched = false;
    };
    std::string root_;
    int rootFd_ = -1;  // the web root, for opening files below it
    std::map<std::string, Offer> offered_;
    std::set<const SchemeTask*> active_;
    Dispatch& dispatch_;
};

// The path component of a URL, percent-decoded; none when it does not decode.
std::optional<std::string> urlPath(const std::string& url);

}  // namespace quorvane
