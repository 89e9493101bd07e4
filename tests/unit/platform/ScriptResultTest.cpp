/*
 * Checks where ScriptResult::takeText finds a text: in longTexts under the key, or else as a
 * string member of the JSON value. When both hold one, the long text wins. A member that is not a
 * string, a value that is not an object and a missing value all give nothing.
 */
#include <gtest/gtest.h>

#include "platform/WebView.h"

using namespace quorvane;

namespace {

// Copies by pointer and size, so a zero byte inside the text survives: "long\0text" stays 9 bytes.
std::optional<std::string> taken(ScriptResult& result, const std::string& key) {
    auto bytes = result.takeText(key);
    if (!bytes) return std::nullopt;
    return std::string(bytes->data(), bytes->size());
}

}  // namespace

TEST(ScriptResultTest, ATextIsTakenFromTheLongTextsOrFromTheValue) {
    struct Case {
        std::optional<Json> value;
        std::optional<std::string> longText;
        std::optional<std::string> expected;
    } cases[] = {
        {Json{{"text", "short"}, {"serial", 1}}, std::nullopt, "short"},
        {Json{{"serial", 1}}, std::string("long\0text", 9), std::string("long\0text", 9)},
        {Json{{"text", "in the value"}}, std::string("handed over"), "handed over"},
        {Json{{"text", 3}}, std::nullopt, std::nullopt},
        {Json{{"serial", 1}}, std::nullopt, std::nullopt},
        {Json("text"), std::nullopt, std::nullopt},
        {std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        ScriptResult result{c.value, std::nullopt};
        if (c.longText) result.longTexts["text"] = std::make_shared<StringBytes>(*c.longText);
        EXPECT_EQ(taken(result, "text"), c.expected) << (c.value ? c.value->dump() : "no value");
    }
}

TEST(ScriptResultTest, TakingATextLeavesTheOtherMembers) {
    ScriptResult result{Json{{"text", "abc"}, {"serial", 2}, {"load", "L"}}, std::nullopt};
    EXPECT_EQ(taken(result, "text"), "abc");
    EXPECT_EQ(result.value->at("serial"), 2);
    EXPECT_EQ(result.value->at("load"), "L");
}
