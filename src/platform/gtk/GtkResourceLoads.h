#pragma once
#include <memory>
#include <string>

#include <webkit2/webkit2.h>

#include "platform/WebView.h"

namespace quorvane {

// Reports the page's loads that the app's scheme does not answer (http, https, file) to the
// same observer as the scheme's requests: started, answered with the response's status and
// headers, or failed with the engine's error as a network error name.
void watchResourceLoads(WebKitWebView* view, std::shared_ptr<SchemeObserver> observer);

// The network error name ("net::ERR_CONNECTION_REFUSED", ...) that automation clients know for
// an engine's load error.
std::string networkErrorName(const GError* error);

}  // namespace quorvane
