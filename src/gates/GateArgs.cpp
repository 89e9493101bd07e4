/*
 * Turns the command line of a development build into the options of one gate run. parse() finds
 * each option through optionValue, converts its text with readPort, readDouble or absolutePath and
 * fills a GateArgs; kind() later reads the run's label back from the fields that were set. Absent
 * and malformed values both come out as an empty optional, so an unreadable number leaves its
 * field at the default instead of stopping the parse.
 */
#include "gates/GateArgs.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include <glib.h>

namespace quorvane {

std::optional<std::string> optionValue(const std::vector<std::string>& arguments, const std::string& option) {
    for (size_t i = 0; i < arguments.size(); ++i) {
        if (arguments[i] == option) {
            if (i + 1 < arguments.size()) return arguments[i + 1];
            return std::nullopt;
        }
    }
    return std::nullopt;
}

std::string absolutePath(const std::string& path, const std::string& currentDirectory) {
    if (!path.empty() && path[0] == '/') return path;
    if (currentDirectory.empty()) return path;
    if (currentDirectory.back() == '/') return currentDirectory + path;
    return currentDirectory + "/" + path;
}

namespace {

// A decimal port with an optional leading "+", 0 to 65535; nothing else.
std::optional<uint16_t> readPort(const std::optional<std::string>& text) {
    if (!text || text->empty()) return std::nullopt;
    size_t i = (*text)[0] == '+' ? 1 : 0;
    // The cap of 12 digits, leading zeros included, keeps a 64-bit value from wrapping in the
    // loop, so the range check after it sees the true number. A lone "+" is refused here.
    if (i == text->size() || text->size() - i > 12) return std::nullopt;
    unsigned long value = 0;
    for (; i < text->size(); ++i) {
        char c = (*text)[i];
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<unsigned long>(c - '0');
    }
    if (value > 65535) return std::nullopt;
    return static_cast<uint16_t>(value);
}

// The whole text must read as a floating-point number.
std::optional<double> readDouble(const std::optional<std::string>& text) {
    // strtod would skip leading blanks; the option's text must be the number and nothing else.
    if (!text || text->empty() || g_ascii_isspace((*text)[0])) return std::nullopt;
    const char* begin = text->c_str();
    char* end = nullptr;
    errno = 0;
    double value = std::strtod(begin, &end);
    // Trailing text such as "30s" leaves end short of the terminator, and ERANGE catches numbers a
    // double cannot hold.
    if (end == begin || *end != '\0' || errno == ERANGE || std::isnan(value)) return std::nullopt;
    return value;
}

}  // namespace

std::optional<GateArgs> GateArgs::parse(const std::vector<std::string>& arguments, bool isDevBuild,
                                        const std::string& currentDirectory) {
    if (!isDevBuild) return std::nullopt;
    auto kind = optionValue(arguments, "--gate");
    if (!kind) return std::nullopt;

    GateArgs gate;
    if (*kind == "cdp") {
        gate.cdpPort = readPort(optionValue(arguments, "--cdp-port"));
        if (arguments.size() > 1) {
            const std::string& last = arguments.back();
            if (last.rfind("http", 0) == 0 || last.rfind("about", 0) == 0) gate.cdpURL = last;
        }
        // Set before "--auto" is read below, so an explicit limit still replaces it.
        gate.autoSeconds = 7200.0;
    } else if (*kind == "boot") {
        gate.boot = true;
    } else if (*kind == "menus") {
        gate.menus = true;
    } else if (*kind == "documents") {
        gate.documents = true;
    } else {
        // Any other word is a script's path: "check.js" started in "/tmp" becomes "/tmp/check.js".
        gate.script = absolutePath(*kind, currentDirectory);
    }
    if (auto log = optionValue(arguments, "--log")) gate.log = absolutePath(*log, currentDirectory);
    if (auto data = optionValue(arguments, "--data")) gate.data = absolutePath(*data, currentDirectory);
    if (auto seconds = readDouble(optionValue(arguments, "--auto"))) gate.autoSeconds = *seconds;

    // Port 0 drops the whole gate run, not just the port.
    if (*kind == "cdp" && gate.cdpPort && *gate.cdpPort == 0) return std::nullopt;
    return gate;
}

std::string GateArgs::kind() const {
    if (cdpPort) return "cdp";
    if (boot) return "boot";
    if (menus) return "menus";
    if (documents) return "documents";
    if (script) {
        // A script is labelled by its file name: "/tmp/check.js" gives "check.js".
        auto slash = script->find_last_of('/');
        return slash == std::string::npos ? *script : script->substr(slash + 1);
    }
    return "?";
}

}  // namespace quorvane
