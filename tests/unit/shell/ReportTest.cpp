/*
 * These tests pin down how a report collects lines into named lists, and which of them it hands on
 * through onLine as they arrive.
 */
#include <gtest/gtest.h>

#include "app/Report.h"

using quorvane::Json;
using quorvane::Report;

TEST(Report, StartsWithEmptyErrorsAndConsole) {
    Report report;
    EXPECT_EQ(report.values(), Json({{"errors", Json::array()}, {"console", Json::array()}}));
}

// The limit applies to the stored list only: of e0 to e249, e200 onwards are dropped from it but
// still reach onLine, giving 250 calls.
TEST(Report, KeepsTheFirst200LinesButForwardsEveryOne) {
    Report report;
    int forwarded = 0;
    report.onLine = [&](const std::string& kind, const std::string&) {
        EXPECT_EQ(kind, "errors");
        ++forwarded;
    };
    for (int i = 0; i < 250; ++i) report.append("errors", "e" + std::to_string(i));
    ASSERT_EQ(report["errors"].size(), 200u);
    EXPECT_EQ(report["errors"][0], "e0");
    EXPECT_EQ(report["errors"][199], "e199");
    EXPECT_EQ(forwarded, 250);
}

// A saved path is stored without reaching onLine, while an empty console line is both stored and
// forwarded, as "console:".
TEST(Report, NewKeysStartAListAndOnlyLogLinesAreForwarded) {
    Report report;
    std::vector<std::string> forwarded;
    report.onLine = [&](const std::string& kind, const std::string& text) { forwarded.push_back(kind + ":" + text); };
    report.append("saved", "/tmp/a.quorvane");
    report.append("console", "");
    EXPECT_EQ(report["saved"], Json::array({"/tmp/a.quorvane"}));
    EXPECT_EQ(report["console"], Json::array({""}));
    EXPECT_EQ(forwarded, std::vector<std::string>{"console:"});
}

// An array with one entry that is not text counts as mistyped too: [1, "x"] is dropped whole, and
// "x" is not carried over.
TEST(Report, AMistypedValueIsReplacedByAFreshList) {
    const Json mistyped[] = {Json(3), Json("text"), Json::array({1, "x"}), Json::object({{"a", 1}})};
    for (const auto& value : mistyped) {
        Report report;
        report["updateChecks"] = value;
        report.append("updateChecks", "asked");
        EXPECT_EQ(report["updateChecks"], Json::array({"asked"})) << value.dump();
    }
}
