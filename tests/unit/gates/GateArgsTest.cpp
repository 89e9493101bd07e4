/*
 * Checks how a list of command-line words becomes a gate's settings. A table of argument lists
 * goes through GateArgs::parse with one fixed starting folder, and each row states whether a gate
 * results and, if so, its kind, time limit, port and address. Two further tests cover how file
 * arguments are resolved and which flags a built-in kind sets. They call the parser directly, with
 * no application launched.
 */
#include <gtest/gtest.h>

#include "gates/GateArgs.h"

using quorvane::GateArgs;

namespace {

// One row of the table. Where isGate is false the loop stops after that check, so the later fields
// of such a row are fillers that nothing compares.
struct Case {
    const char* name;
    std::vector<std::string> args;
    bool dev;
    bool isGate;
    std::string kind;
    double autoSeconds;
    // Empty means that parse must leave the port unset, which is not the same as a port of 0.
    std::optional<uint16_t> port;
    std::optional<std::string> url;
};

// Puts a program path in front, as in a real argument vector, so the words under test start at
// index 1.
std::vector<std::string> argv(std::initializer_list<const char*> rest) {
    std::vector<std::string> out{"/usr/bin/quorvane"};
    for (auto* a : rest) out.emplace_back(a);
    return out;
}

}  // namespace

TEST(GateArgs, ParsesTheOptionTable) {
    // Port 65535 is accepted and 65536 is not, the limit of uint16_t. A refused port still gives a
    // gate, of kind "?" with the cdp limit of 7200, while port 0 gives no gate at all. --auto
    // counts when the whole word is a number: "30" gives 30, but "3s", " 5" and "nan" leave the
    // default of 120.
    const Case cases[] = {
        {"released build ignores --gate", argv({"--gate", "boot"}), false, false, "", 0, {}, {}},
        {"no --gate is a user run", argv({"--log", "/x"}), true, false, "", 0, {}, {}},
        {"--gate last has no value", argv({"--log", "/x", "--gate"}), true, false, "", 0, {}, {}},
        {"boot", argv({"--gate", "boot"}), true, true, "boot", 120, {}, {}},
        {"menus", argv({"--gate", "menus"}), true, true, "menus", 120, {}, {}},
        {"documents", argv({"--gate", "documents"}), true, true, "documents", 120, {}, {}},
        {"cdp port 0 is no gate", argv({"--gate", "cdp", "--cdp-port", "0"}), true, false, "", 0, {}, {}},
        {"cdp without port", argv({"--gate", "cdp"}), true, true, "?", 7200, {}, {}},
        {"cdp port too large", argv({"--gate", "cdp", "--cdp-port", "65536"}), true, true, "?", 7200, {}, {}},
        {"cdp port not a number", argv({"--gate", "cdp", "--cdp-port", "92x"}), true, true, "?", 7200, {}, {}},
        {"cdp port with plus", argv({"--gate", "cdp", "--cdp-port", "+9222"}), true, true, "cdp", 7200, 9222, {}},
        {"cdp port 65535", argv({"--gate", "cdp", "--cdp-port", "65535"}), true, true, "cdp", 7200, 65535, {}},
        {"cdp last https is the url", argv({"--gate", "cdp", "--cdp-port", "9222", "https://x.test/"}), true, true, "cdp", 7200,
         9222, "https://x.test/"},
        {"cdp url not last is ignored", argv({"--gate", "cdp", "https://x.test/", "--cdp-port", "9222"}), true, true, "cdp",
         7200, 9222, {}},
        {"cdp last 'about' file name counts", argv({"--gate", "cdp", "--cdp-port", "1", "--log", "aboutme.json"}), true, true,
         "cdp", 7200, 1, "aboutme.json"},
        {"--auto overrides cdp default", argv({"--gate", "cdp", "--cdp-port", "9", "--auto", "30"}), true, true, "cdp", 30, 9, {}},
        {"--auto word is ignored", argv({"--gate", "boot", "--auto", "soon"}), true, true, "boot", 120, {}, {}},
        {"--auto partial number is ignored", argv({"--gate", "boot", "--auto", "3s"}), true, true, "boot", 120, {}, {}},
        {"--auto 0", argv({"--gate", "boot", "--auto", "0"}), true, true, "boot", 0, {}, {}},
        {"--auto leading space is ignored", argv({"--gate", "boot", "--auto", " 5"}), true, true, "boot", 120, {}, {}},
        {"--auto trailing space is ignored", argv({"--gate", "boot", "--auto", "5 "}), true, true, "boot", 120, {}, {}},
        {"--auto nan is ignored", argv({"--gate", "boot", "--auto", "nan"}), true, true, "boot", 120, {}, {}},
        {"--auto above the timer's range is kept", argv({"--gate", "boot", "--auto", "1e300"}), true, true, "boot", 1e300, {}, {}},
        {"two --gate: the first counts", argv({"--gate", "menus", "--gate", "boot"}), true, true, "menus", 120, {}, {}},
        {"script path kind is its last component", argv({"--gate", "checks/run.js"}), true, true, "run.js", 120, {}, {}},
        {"a value beginning with -- is taken", argv({"--gate", "--log"}), true, true, "--log", 120, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto gate = GateArgs::parse(c.args, c.dev, "/home/u/work");
        // Fatal on purpose: a wrong answer here would let the checks below read an empty optional.
        ASSERT_EQ(gate.has_value(), c.isGate);
        if (!gate) continue;
        EXPECT_EQ(gate->kind(), c.kind);
        EXPECT_DOUBLE_EQ(gate->autoSeconds, c.autoSeconds);
        EXPECT_EQ(gate->cdpPort, c.port);
        EXPECT_EQ(gate->cdpURL, c.url);
    }
}

TEST(GateArgs, ResolvesFilesAgainstTheStartingFolder) {
    auto gate = GateArgs::parse(argv({"--gate", "checks/run.js", "--log", "out.json", "--data", "/abs/house.txt"}), true,
                                "/home/u/work");
    ASSERT_TRUE(gate);
    // A relative name is joined to the starting folder, an absolute one such as /abs/house.txt is
    // kept.
    EXPECT_EQ(gate->script, "/home/u/work/checks/run.js");
    EXPECT_EQ(gate->log, "/home/u/work/out.json");
    EXPECT_EQ(gate->data, "/abs/house.txt");
    EXPECT_FALSE(gate->boot || gate->menus || gate->documents);
}

TEST(GateArgs, BuiltInKindsSetOnlyTheirFlag) {
    auto gate = GateArgs::parse(argv({"--gate", "boot"}), true, "/");
    ASSERT_TRUE(gate);
    EXPECT_TRUE(gate->boot);
    // The word "boot" must not also be taken for a script path to run.
    EXPECT_FALSE(gate->menus || gate->documents || gate->script || gate->cdpPort);
}
