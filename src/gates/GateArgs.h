#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quorvane {

// The options of a gate run; present only in development builds started with "--gate".
struct GateArgs {
    std::optional<std::string> script;  // absolute path of a gate script
    bool boot = false;
    bool menus = false;
    bool documents = false;
    std::optional<uint16_t> cdpPort;
    std::optional<std::string> cdpURL;
    std::optional<std::string> log;
    std::optional<std::string> data;
    double autoSeconds = 120.0;

    static std::optional<GateArgs> parse(const std::vector<std::string>& arguments, bool isDevBuild,
                                         const std::string& currentDirectory);

    // The kind recorded under "gate" of the result.
    std::string kind() const;
};

// The value after the first occurrence of `option`, or none when it is absent or last.
std::optional<std::string> optionValue(const std::vector<std::string>& arguments, const std::string& option);
// `path` made absolute against `currentDirectory`.
std::string absolutePath(const std::string& path, const std::string& currentDirectory);

}  // namespace quorvane
