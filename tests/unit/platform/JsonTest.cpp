/*
 * Checks which texts parseJsonLimited accepts, by nesting depth, by size in bytes and by syntax.
 * Depth 512 passes and 513 fails, and brackets inside a string do not count. A byte limit of 5
 * takes the five bytes of [1,2] and refuses the seven of [1,2,3].
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/Json.h"

using namespace quorvane;

namespace {
// nested(3, '[', ']') gives [[[]]].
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
        {"at the size limit", R"([1,2])", 5, true},
        {"over the size limit", R"([1,2,3])", 5, false},
    };
    for (const auto& c : cases) {
        auto value = parseJsonLimited(c.text, c.maxBytes);
        EXPECT_EQ(value.has_value(), c.accepted) << c.what;
    }
    auto deepest = parseJsonLimited(nested(512, '[', ']'));
    ASSERT_TRUE(deepest);
    // Walks down the first elements to show that the accepted text was built in full. The count
    // starts at 1 for the outer array and stops at the innermost, which is empty, so 512 arrays
    // give 512.
    const Json* walk = &*deepest;
    std::size_t depth = 1;
    while (!walk->empty()) {
        walk = &(*walk)[0];
        ++depth;
    }
    EXPECT_EQ(depth, 512u);
}
