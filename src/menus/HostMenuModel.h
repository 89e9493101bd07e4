#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/Json.h"

namespace quorvane {

// The page's decision of which commands it offers and how they are grouped into menus, decoded
// strictly: a wrong type anywhere fails the whole value, nothing is coerced.
struct HostMenuModel {
    struct Item {
        std::string cmd;
        std::string label;
        std::optional<std::string> tip;

        static std::optional<Item> decode(const Json& value);
        bool operator==(const Item&) const = default;
    };
    struct Menu {
        std::string title;
        std::vector<std::vector<Item>> sections;

        static std::optional<Menu> decode(const Json& value);
        bool operator==(const Menu&) const = default;
    };

    int64_t version = 0;
    std::vector<std::string> order;
    std::vector<Menu> menus;
    std::vector<std::string> unplaced;
    std::optional<std::string> settings;

    bool operator==(const HostMenuModel&) const = default;

    // Past these a model is refused as invalid: building a bar of it would hold the main loop
    // for minutes, and no menu bar a person can use is that large.
    static constexpr size_t kMaxItems = 10000;
    static constexpr size_t kMaxModelBytes = size_t(1) << 20;

    static std::optional<HostMenuModel> decode(const Json& value);
    // UTF-8 JSON bytes in.
    static std::optional<HostMenuModel> decode(const std::string& bytes);

    // Sorted keys, no whitespace: two values that differ only in key order share a key.
    static std::optional<std::string> modelKey(const Json& value);

    struct Fetched;
    // What the page's menuModel() answer gives: its key and its model, or nothing at all.
    static std::optional<Fetched> fromPage(const std::optional<Json>& value);
};

struct HostMenuModel::Fetched {
    std::string key;
    HostMenuModel model;
};

}  // namespace quorvane
