#pragma once
#include <functional>
#include <optional>
#include <string>

namespace quorvane {

// One GET over libsoup with the system's certificate checks; at most `maxBytes` of body. Redirects
// are followed only to https addresses and only a few hops; the whole fetch ends after a minute and a half.
void gtkHttpGet(const std::string& url, size_t maxBytes,
                std::function<void(std::optional<std::string> body, std::string error)> done);

// Development builds only: trust exactly the certificates of this file instead of the system's,
// so that tests can serve a feed of their own.
void gtkHttpTrustOnly(const std::string& caFile);

}  // namespace quorvane
