/*
 * Checks how the program's arguments become an action, a list of files and a list of ignored
 * options, and what the usage and version texts say. One table runs through CommandLine::read()
 * with a fixed working folder, and each row gives the build kind and the expected outcome. The
 * build kind matters throughout: development options take effect in a development build and are
 * ignored, or left out of the usage text, in a released one.
 */
#include <gtest/gtest.h>

#include "shell/CommandLine.h"

using quorvane::CommandLine;
using Action = CommandLine::Action;

namespace {

// One row of the table: the input is args, with the program's name first, and dev; the rest is
// what read() must give back.
struct Case {
    const char* name;
    std::vector<std::string> args;
    bool dev;
    Action action;
    std::vector<std::string> files;
    std::vector<std::string> ignored;
};

}  // namespace

TEST(CommandLine, ReadsWhatTheArgumentsAsk) {
    // Help, version and refusal give no files even when one is named. An ignored --gate is skipped
    // together with its value, so "boot" is not opened as a file, and ignored lists the option
    // without that value.
    const Case cases[] = {
        {"no arguments", {"quorvane"}, false, Action::run, {}, {}},
        {"relative and absolute files", {"quorvane", "Chair.quorvane", "/w/Desk.quorvane"}, false, Action::run,
         {"/home/u/Chair.quorvane", "/w/Desk.quorvane"}, {}},
        {"a URI stays as given", {"quorvane", "file:///w/A%20B.quorvane"}, false, Action::run,
         {"file:///w/A%20B.quorvane"}, {}},
        {"--help", {"quorvane", "Chair.quorvane", "--help"}, false, Action::help, {}, {}},
        {"-h", {"quorvane", "-h"}, true, Action::help, {}, {}},
        {"--version", {"quorvane", "--version"}, false, Action::version, {}, {}},
        {"-v", {"quorvane", "-v"}, false, Action::version, {}, {}},
        {"an unknown long option", {"quorvane", "--frobnicate", "Chair.quorvane"}, false, Action::refuse, {}, {}},
        {"an unknown short option", {"quorvane", "-x"}, false, Action::refuse, {}, {}},
        {"after -- every argument is a file", {"quorvane", "--", "--help", "-v"}, false, Action::run,
         {"/home/u/--help", "/home/u/-v"}, {}},
        {"a released build ignores a gate and keeps the file after its value",
         {"quorvane", "--gate", "boot", "Chair.quorvane"}, false, Action::run, {"/home/u/Chair.quorvane"}, {"--gate"}},
        {"a gate run of a development build opens no files",
         {"quorvane", "--gate", "boot", "--log", "/t/r.json", "Chair.quorvane"}, true, Action::run, {}, {}},
        {"a development build without --gate opens the file after --log's value",
         {"quorvane", "--log", "/t/r.json", "Chair.quorvane"}, true, Action::run, {"/home/u/Chair.quorvane"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Relative names are joined to "/home/u": "Chair.quorvane" becomes
        // "/home/u/Chair.quorvane", while absolute paths and URIs stay as they are.
        CommandLine line = CommandLine::read(c.args, c.dev, "/home/u");
        EXPECT_EQ(line.action, c.action);
        EXPECT_EQ(line.files, c.files);
        EXPECT_EQ(line.ignored, c.ignored);
        // A problem text must be there exactly when the action is refuse.
        EXPECT_EQ(line.problem.empty(), c.action != Action::refuse);
        // The size test comes first because the "no arguments" row has a single element, and
        // args[1] would be out of range there. Of the rows, just the development one with --gate
        // comes out true.
        EXPECT_EQ(line.gateRun, c.dev && c.args.size() > 2 && c.args[1] == "--gate");
    }
}

TEST(CommandLine, UnknownOptionIsNamed) {
    // The two escapes are curly quotation marks, so the option appears quoted in the message.
    EXPECT_EQ(CommandLine::read({"quorvane", "--frobnicate"}, false, "/").problem, "unknown option \u201c--frobnicate\u201d");
}

TEST(CommandLine, UsageListsOnlyWhatTheBuildHonours) {
    std::string released = quorvane::usageText(false);
    std::string development = quorvane::usageText(true);
    for (const char* option : {"--help", "--version", "-h", "-v"}) {
        EXPECT_NE(released.find(option), std::string::npos) << option;
        EXPECT_NE(development.find(option), std::string::npos) << option;
    }
    // These options must be missing from the released text and present in the development one;
    // adding such an option to the usage text means adding it here.
    for (const char* option : {"--gate", "--cdp-port", "--log", "--data", "--auto", "--shot"}) {
        EXPECT_EQ(released.find(option), std::string::npos) << option;
        EXPECT_NE(development.find(option), std::string::npos) << option;
    }
    EXPECT_EQ(quorvane::versionText("0.1.0", false), "Quorvane 0.1.0\n");
    EXPECT_EQ(quorvane::versionText("dev", true), "Quorvane dev (development build)\n");
}
