#pragma once
#include <memory>
#include <string>
#include <vector>

#include <webkit2/webkit2.h>

#include "platform/WebView.h"
#include "platform/gtk/GRef.h"

namespace quorvane {

// The engine's handles of the page's latest loads of the app's scheme, one per address and a
// few in all, from which the scheme's answers are read back (a file of the web root answers
// the same bytes at every load).
class SchemeResources {
public:
    void add(const std::string& url, WebKitWebResource* resource);
    WebKitWebResource* latest(const std::string& url) const;
    static std::shared_ptr<ResponseBody> bodyOf(const std::shared_ptr<SchemeResources>& resources, const std::string& url);

private:
    static constexpr size_t kMost = 256;
    std::vector<std::pair<std::string, GRef<WebKitWebResource>>> latest_;
};

// The addresses of the app's scheme.
constexpr const char* kSchemePrefix = "quorvane-app:";

// Reports the page's loads that the app's scheme does not answer (http, https, file) to the
// same observer as the scheme's requests: started, answered with the response's status,
// headers and a way to read its bytes, or failed with the engine's error as a network error
// name. The handles of the scheme's loads are kept in what it returns.
std::shared_ptr<SchemeResources> watchResourceLoads(WebKitWebView* view, std::shared_ptr<SchemeObserver> observer);

// The network error name ("net::ERR_CONNECTION_REFUSED", ...) that automation clients know for
// an engine's load error.
std::string networkErrorName(const GError* error);

}  // namespace quorvane
