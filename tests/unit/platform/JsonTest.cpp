#include <gtest/gtest.h>

#include <string>

#include "platform/Json.h"

using namespace quorvane;

namespace {
std::string nested(std::size_t depth, char open, char close) {
    return std::string(depth, open) + std::string(depth, close);
}
}  // namespace

// Every outside JSON text goes through this reader; a text past its limits reads as malformed.
TEST(JsonReader, HostileInputsTable) {
    struct Case {
        const char* what;
        std::string text;
        std::size_t maxBytes;
        bool accepted;
    } cases[] = {
        {"plain object", R"({"a":[1,2,{"b":null}]})", kJsonMaxBytes, true},
        {"512 arrays", nested(512, '[', ']'), kJsonMaxBytes, true},
        {"513 arrays", nested(513, '[', ']'), kJsonMaxBytes, false},
        {"100000 arrays (one hostile frame)", nested(100000, '[', ']'), kJsonMaxBytes, false},
        {"deep objects", std::string(600, '{') + std::string(600, '}'), kJsonMaxBytes, false},
        {"deep mix in a member", R"({"x":)" + nested(1000, '[', ']') + "}", kJsonMaxBytes, false},
        {"brackets inside a string", "[\"" + std::string(5000, '[') + "\"]", kJsonMaxBytes, true},
        {"escaped quote keeps the string open", R"(["\"[[[[", 1])", kJsonMaxBytes, true},
        {"closing brackets first", "]]]]", kJsonMaxBytes, false},
        {"truncated", R"({"a":)", kJsonMaxBytes, false},
        {"empty", "", kJsonMaxBytes, false},
        {"lone high surrogate", R"(["a\ud800b"])", kJsonMaxBytes, true},
        {"at the size limit", R"([1,2])", 5, true},
        {"over the size limit", R"([1,2,3])", 5, false},
    };
    for (const auto& c : cases) {
        auto value = parseJsonLimited(c.text, c.maxBytes);
        EXPECT_EQ(value.has_value(), c.accepted) << c.what;
    }
    // Half a surrogate pair reads as U+FFFD; whole pairs and other escapes are kept.
    struct Text {
        const char* json;
        const char* text;
    } texts[] = {
        {R"("a\ud800b")", "a\uFFFDb"},
        {R"("\udc00")", "\uFFFD"},
        {R"("x\ud83d")", "x\uFFFD"},
        {R"("\ud83d\ude00\u0041")", "\U0001F600A"},
        {R"("\ud800\ud83d\ude00")", "\uFFFD\U0001F600"},
        {R"("\\ud800")", "\\ud800"},
    };
    for (const auto& t : texts) {
        auto value = parseJsonLimited(t.json);
        ASSERT_TRUE(value) << t.json;
        EXPECT_EQ(value->get<std::string>(), t.text) << t.json;
    }
    auto deepest = parseJsonLimited(nested(512, '[', ']'));
    ASSERT_TRUE(deepest);
    const Json* walk = &*deepest;
    std::size_t depth = 1;
    while (!walk->empty()) {
        walk = &(*walk)[0];
        ++depth;
    }
    EXPECT_EQ(depth, 512u);
}
