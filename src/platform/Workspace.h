#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quorvane {

class Workspace {
public:
    virtual ~Workspace() = default;
    virtual bool openURL(const std::string& url) = 0;
    // Desktop entries with this id ("korrin.tavrel.desktop"), as paths, in the desktop's order.
    virtual std::vector<std::string> findApplications(const std::string& desktopId) = 0;
    // Launches the desktop entry at `application` with `file`; on failure `error` (when given)
    // says why.
    virtual bool openFileWithApplication(const std::string& file, const std::string& application,
                                         std::string* error = nullptr) = 0;
    // The recently-used list, this application's entries.
    virtual void noteRecentDocument(const std::string& path) = 0;
    virtual void clearRecentDocuments() = 0;
    virtual bool systemIsDark() const = 0;
    // `changed` runs on the main thread whenever the system's dark preference changes.
    virtual void observeSystemAppearance(std::function<void()> changed) = 0;
};

}  // namespace quorvane
