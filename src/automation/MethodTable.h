#pragma once
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

namespace quorvane {

// One protocol domain's methods, each name beside the handler that answers it. A server's table
// is its domains' tables together, so a new method is one entry in its domain's table plus its
// handler.
template <class Handler>
struct Method {
    const char* name;
    Handler handler;
};

template <class Handler>
using Domain = std::vector<Method<Handler>>;

// The domains' methods by name.
template <class Handler>
std::map<std::string, Handler> methodIndex(std::initializer_list<const Domain<Handler>*> domains) {
    std::map<std::string, Handler> out;
    for (const auto* domain : domains)
        for (const auto& method : *domain) out.emplace(method.name, method.handler);
    return out;
}

}  // namespace quorvane
