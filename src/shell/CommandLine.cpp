/*
 * Sorts the program's arguments into one answer: show help, show the version, refuse, or run with
 * a list of files. The reader goes from left to right and stops at the first option that settles
 * the answer, so what follows it is never looked at. It also builds the texts for help and
 * version, which differ between development and released builds.
 */
#include "shell/CommandLine.h"

#include <array>
#include <string_view>

#include "gates/GateArgs.h"

namespace quorvane {

namespace {

// The self-check options; each takes the argument after it as its value.
constexpr std::array<std::string_view, 6> kGateOptions{"--gate", "--cdp-port", "--log", "--data", "--auto", "--shot"};

bool isGateOption(const std::string& argument) {
    for (auto option : kGateOptions)
        if (argument == option) return true;
    return false;
}

bool isURI(const std::string& argument) {
    auto colon = argument.find("://");
    return colon != std::string::npos && colon > 0 && argument.find('/') > colon;
}

// An answer that runs nothing and opens nothing.
CommandLine only(CommandLine::Action action) {
    // Starts from a fresh value, so files gathered before the deciding option are dropped.
    CommandLine line;
    line.action = action;
    return line;
}

}  // namespace

CommandLine CommandLine::read(const std::vector<std::string>& arguments, bool isDevBuild,
                              const std::string& currentDirectory) {
    CommandLine line;
    // A self-check run opens no files; its last argument may be the automation server's URL.
    line.gateRun = GateArgs::parse(arguments, isDevBuild, currentDirectory).has_value();
    bool onlyFiles = false;
    for (size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (!onlyFiles && argument == "--") {
            onlyFiles = true;
            continue;
        }
        // A lone "-" is too short to be an option and is taken as a file name, as is everything
        // after "--".
        if (!onlyFiles && argument.size() > 1 && argument[0] == '-') {
            if (argument == "-h" || argument == "--help") return only(Action::help);
            if (argument == "-v" || argument == "--version") return only(Action::version);
            if (isGateOption(argument)) {
                if (!isDevBuild) line.ignored.push_back(argument);
                // The value is skipped in released builds too, or "--log out.json" would open
                // out.json as a document. An option given last, without a value, just ends the
                // loop.
                ++i;  // its value
                continue;
            }
            CommandLine refused = only(Action::refuse);
            refused.problem = "unknown option \u201c" + argument + "\u201d";
            return refused;
        }
        // Checked after the options, so a gate run still answers help and refuses unknown options.
        if (line.gateRun) continue;
        // Paths are made absolute here, against the folder the command was given in; URIs pass
        // unchanged.
        line.files.push_back(isURI(argument) ? argument : absolutePath(argument, currentDirectory));
    }
    return line;
}

std::string usageText(bool isDevBuild) {
    std::string text =
        "Usage: quorvane [OPTION\u2026] [FILE\u2026]\n"
        "\n"
        "Opens FILE (a Quorvane document, or a model or picture to import) in Quorvane.\n"
        "\n"
        "Options:\n"
        "  -h, --help          Show this help and exit\n"
        "  -v, --version       Show the version and exit\n"
        "  --                  Take every argument after it as a file\n"
        "  --display=DISPLAY   The X display to use (and the other GTK options)\n";
    // Released builds ignore these options, so their help leaves them out.
    if (isDevBuild)
        text +=
            "\n"
            "Self-check options (development builds):\n"
            "  --gate KIND         Run a gate: boot, menus, documents, cdp, or a script FILE\n"
            "  --cdp-port PORT     With --gate cdp: the loopback port of the automation server\n"
            "  --log FILE          Write the gate's result to FILE as JSON\n"
            "  --data FILE         Hand the text of FILE to the gate script\n"
            "  --auto SECONDS      The gate's time limit (120; 7200 with --gate cdp)\n"
            "  --shot FILE         After a script gate, write a PNG of the page to FILE\n"
            "  URL                 With --gate cdp, as the last argument: the first page\n";
    return text;
}

std::string versionText(const std::string& appVersion, bool isDevBuild) {
    return "Quorvane " + appVersion + (isDevBuild ? " (development build)\n" : "\n");
}

}  // namespace quorvane
