#pragma once
#include <optional>
#include <string>

namespace quorvane {

// One cookie of the web view's store, as a client reads or sets it.
struct Cookie {
    std::string name;
    std::string value;
    std::string domain;  // a leading "." for a domain cookie; none for a host-only one
    std::string path = "/";
    std::optional<double> expires;  // seconds since 1970; none for a session cookie
    bool httpOnly = false;
    bool secure = false;
    std::string sameSite;  // "Strict", "Lax", "None", or empty when the cookie says nothing
};

}  // namespace quorvane
