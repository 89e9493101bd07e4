// What a client's device emulation asks of the page, checked as Chromium checks it: the screen
// orientation of a metrics override and the metadata of a user-agent override.
#include <gtest/gtest.h>

#include "automation/DeviceEmulation.h"

namespace quorvane::testing {

namespace {

// The result has three states: no value with an error text for a refusal, a JSON null when no
// orientation is asked for, and an object in the page's spelling. Has_value alone therefore does
// not say that there is an override.
TEST(DeviceEmulationTest, AnOrientationIsThePagesNameAndAngleOrRefused) {
    // A missing member and an explicit null mean the same. The client's landscapePrimary becomes
    // the page's landscape-primary. Angles 0 and 359 are the two ends of the range, and the angle
    // is not tied to the type: a primary landscape at 90 passes.
    const std::pair<Json, Json> accepted[] = {
        {Json::object(), nullptr},
        {{{"screenOrientation", nullptr}}, nullptr},
        {{{"screenOrientation", {{"type", "landscapePrimary"}, {"angle", 90}}}}, {{"type", "landscape-primary"}, {"angle", 90}}},
        {{{"screenOrientation", {{"type", "portraitSecondary"}, {"angle", 359}}}}, {{"type", "portrait-secondary"}, {"angle", 359}}},
        {{{"screenOrientation", {{"type", "landscapeSecondary"}, {"angle", 0}}}}, {{"type", "landscape-secondary"}, {"angle", 0}}},
    };
    for (const auto& [params, page] : accepted) {
        std::string error;
        auto orientation = emulation::orientationOf(params, error);
        ASSERT_TRUE(orientation.has_value()) << params << ": " << error;
        EXPECT_EQ(*orientation, page) << params;
    }
    // These are the bare orientation values; the loop below wraps them in the screenOrientation
    // member. The page's own spelling, portrait-primary, is refused on the way in. 360 is the
    // first angle past the range, and a missing angle gets the same message as a fractional one.
    const std::pair<Json, std::string> refused[] = {
        {{{"type", "sideways"}, {"angle", 0}}, "Invalid screen orientation type value"},
        {{{"type", "portrait-primary"}, {"angle", 0}}, "Invalid screen orientation type value"},
        {{{"type", "portraitPrimary"}, {"angle", 360}}, "Screen orientation angle must be non-negative, less than 360"},
        {{{"type", "portraitPrimary"}, {"angle", -90}}, "Screen orientation angle must be non-negative, less than 360"},
        {{{"type", "portraitPrimary"}, {"angle", 1.5}}, "Invalid parameters: screenOrientation.angle: integer value expected"},
        {{{"type", "portraitPrimary"}}, "Invalid parameters: screenOrientation.angle: integer value expected"},
        {{{"angle", 0}}, "Invalid parameters: screenOrientation.type: string value expected"},
        {"landscape", "Invalid parameters: screenOrientation: object expected"},
    };
    for (const auto& [given, message] : refused) {
        // A fresh text for each case, so a message left by the case before cannot pass for this
        // one's.
        std::string error;
        EXPECT_FALSE(emulation::orientationOf({{"screenOrientation", given}}, error).has_value()) << given;
        EXPECT_EQ(error, message) << given;
    }
}

// The smallest metadata that is accepted: the tests below add members to a copy or take them away,
// so a change here shifts what they all expect.
const Json kMetadata = {{"architecture", "Mock1"}, {"mobile", false}, {"model", "Mockbook"}, {"platform", "MockOS"},
                        {"platformVersion", "3.1"}};

// Goes from no metadata, through the required members alone, to a full set, so the defaults and
// the given values are both seen.
TEST(DeviceEmulationTest, MetadataIsFilledInAsThePageAnswersIt) {
    std::string error;
    auto none = emulation::agentDataOf({{"userAgent", "MockBrowser"}}, error);
    ASSERT_TRUE(none.has_value()) << error;
    EXPECT_TRUE(none->is_null()) << "an override without metadata has none";

    auto least = emulation::agentDataOf({{"userAgent", "MockBrowser"}, {"userAgentMetadata", kMetadata}}, error);
    ASSERT_TRUE(least.has_value()) << error;
    // Optional members that were not given are filled in: texts become empty, lists become empty
    // arrays and wow64 becomes false. The page thus gets the same set of members whatever the
    // client sent.
    EXPECT_EQ(*least, (Json{{"architecture", "Mock1"}, {"bitness", ""}, {"brands", Json::array()}, {"formFactors", Json::array()},
                            {"fullVersionList", Json::array()}, {"mobile", false}, {"model", "Mockbook"},
                            {"platform", "MockOS"}, {"platformVersion", "3.1"}, {"uaFullVersion", ""}, {"wow64", false}}));

    Json full = kMetadata;
    // Update adds these members to the five required ones. The client's fullVersion comes back as
    // uaFullVersion, and the member "extra" is there to be dropped.
    full.update({{"brands", {{{"brand", "Mock"}, {"version", "7"}, {"extra", 1}}}},
                 {"fullVersionList", {{{"brand", "Mock"}, {"version", "7.0.1"}}}},
                 {"fullVersion", "7.0.1"}, {"bitness", "64"}, {"wow64", true}, {"formFactors", {"Tablet", "XR"}}});
    auto all = emulation::agentDataOf({{"userAgent", "MockBrowser"}, {"userAgentMetadata", full}}, error);
    ASSERT_TRUE(all.has_value()) << error;
    EXPECT_EQ((*all)["brands"], (Json{{{"brand", "Mock"}, {"version", "7"}}})) << "known members only";
    EXPECT_EQ((*all)["fullVersionList"], (Json{{{"brand", "Mock"}, {"version", "7.0.1"}}}));
    EXPECT_EQ((*all)["uaFullVersion"], "7.0.1");
    EXPECT_EQ((*all)["bitness"], "64");
    EXPECT_EQ((*all)["wow64"], true);
    EXPECT_EQ((*all)["formFactors"], (Json{"Tablet", "XR"}));
}

TEST(DeviceEmulationTest, MalformedMetadataOrAMissingAgentIsRefused) {
    // Builds valid parameters with a few members changed. A null removes the member and other
    // values replace it, so this helper can test a missing member but not one explicitly set to
    // null.
    auto with = [](std::initializer_list<std::pair<const char*, Json>> changes) {
        Json meta = kMetadata;
        // Erase and assignment yield different types, and the casts to void give both branches of
        // the conditional the same one.
        for (const auto& [key, value] : changes) value.is_null() ? (void)meta.erase(key) : (void)(meta[key] = value);
        return Json{{"userAgent", "MockBrowser"}, {"userAgentMetadata", meta}};
    };
    // Messages give the path down to the faulty member, as in brands[0].version. A wrong entry in
    // formFactors is reported for the list as a whole, without its index. A missing required
    // member reads like one of the wrong type: no architecture and a numeric platformVersion both
    // get "string value expected". Numbers do not stand in for booleans, so wow64 as 1 is refused.
    const std::pair<Json, std::string> refused[] = {
        {Json::object(), "Invalid parameters: userAgent: string value expected"},
        {{{"userAgent", 5}}, "Invalid parameters: userAgent: string value expected"},
        {{{"userAgent", ""}, {"userAgentMetadata", kMetadata}}, "Empty userAgent invalid with userAgentMetadata provided"},
        {{{"userAgent", "x"}, {"userAgentMetadata", "mobile"}}, "Invalid parameters: userAgentMetadata: object expected"},
        {with({{"architecture", nullptr}}), "Invalid parameters: userAgentMetadata.architecture: string value expected"},
        {with({{"platformVersion", 3.1}}), "Invalid parameters: userAgentMetadata.platformVersion: string value expected"},
        {with({{"mobile", "no"}}), "Invalid parameters: userAgentMetadata.mobile: boolean value expected"},
        {with({{"brands", {{{"brand", "Mock"}}}}}), "Invalid parameters: userAgentMetadata.brands[0].version: string value expected"},
        {with({{"fullVersionList", "Mock 7"}}), "Invalid parameters: userAgentMetadata.fullVersionList: array expected"},
        {with({{"brands", {"Mock"}}}), "Invalid parameters: userAgentMetadata.brands[0]: object expected"},
        {with({{"wow64", 1}}), "Invalid parameters: userAgentMetadata.wow64: boolean value expected"},
        {with({{"formFactors", {"Desktop", 2}}}), "Invalid parameters: userAgentMetadata.formFactors: array of strings expected"},
        {with({{"bitness", 64}}), "Invalid parameters: userAgentMetadata.bitness: string value expected"},
    };
    for (const auto& [params, message] : refused) {
        std::string error;
        EXPECT_FALSE(emulation::agentDataOf(params, error).has_value()) << params;
        EXPECT_EQ(error, message) << params;
    }
}

// The values reach the script as data, whatever text they hold.
TEST(DeviceEmulationTest, TheScriptsCarryTheValuesAsLiterals) {
    // Pasted in unescaped, the quote in this text would end the literal and the rest would run as
    // code.
    Json data = {{"model", "</script>\"); alert(1); (\""}};
    std::string script = emulation::agentScript(data, "Mock\"OS");
    // The search starts at the call's opening parenthesis, so the script's function body can
    // change without breaking this. Quotes inside the values come out with a backslash, and the
    // agent is the second argument.
    EXPECT_NE(script.find(")({\"model\":\"</script>\\\"); alert(1); (\\\"\"}, \"Mock\\\"OS\");"), std::string::npos) << script;
    // A null orientation is written as the literal null, not left out, so the flag stays the
    // second argument.
    EXPECT_NE(emulation::orientationScript(nullptr, true).find(")(null, true);"), std::string::npos);
    // Members come out in alphabetical order, angle before type, though they are given the other
    // way round.
    EXPECT_NE(emulation::orientationScript({{"type", "landscape-primary"}, {"angle", 90}}, false)
                  .find(")({\"angle\":90,\"type\":\"landscape-primary\"}, false);"),
              std::string::npos);
}

}  // namespace

}  // namespace quorvane::testing
