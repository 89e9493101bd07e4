/*
 * Pins down which page values are accepted as a menu model and what key they get. `decode` takes
 * JSON text, while `fromPage` takes a script's result and returns the decoded model together with
 * a key made from the whole value. The table covers acceptance and refusal, and the tests after it
 * look at the decoded fields, the key, and menus and items decoded separately. The key tells an
 * unchanged model from a changed one, so its stability matters as much as the decoding.
 */
#include <gtest/gtest.h>

#include "menus/HostMenuModel.h"

using namespace quorvane;

namespace {

// One valid model; each case below replaces a part of it as text.
const char* const kMenus = R"([{"title":"Curve","sections":[[{"cmd":"Circle","label":"Circle","tip":"Draw a circle"}]]}])";

// The arguments are pasted in as raw JSON text, which lets a case put a wrong type or an
// out-of-range number where a value belongs. `extra` follows the last field and so has to begin
// with its own comma.
std::string modelText(const std::string& version = "1", const std::string& order = R"(["Curve"])",
                      const std::string& menus = kMenus, const std::string& extra = "") {
    return R"({"version":)" + version + R"(,"order":)" + order + R"(,"menus":)" + menus +
           R"(,"unplaced":["Loft"])" + extra + "}";
}

// `text` is also printed on failure, so a failing row shows the exact input.
struct DecodeCase {
    const char* name;
    std::string text;
    bool decodes;
};

// A failing case is named, not dumped as bytes.
void PrintTo(const DecodeCase& c, std::ostream* out) { *out << c.name; }

class Decoding : public ::testing::TestWithParam<DecodeCase> {};

// Checks acceptance alone; the values that come out are covered by the separate tests below.
TEST_P(Decoding, StrictlyWithoutCoercion) {
    const auto& c = GetParam();
    EXPECT_EQ(HostMenuModel::decode(c.text).has_value(), c.decodes) << c.text;
}

// The version must be a whole number that fits a signed 64-bit integer: 2.0 passes and 1.5 does
// not, and -9223372036854775808 is the lowest value that fits, while 9223372036854775808 is one
// above the highest. A tip may be null and `settings` may be absent or empty, but a number in
// either refuses the model. `unplaced` must be there even when it is empty.
INSTANTIATE_TEST_SUITE_P(
    HostMenuModel, Decoding,
    ::testing::Values(
        DecodeCase{"valid", modelText(), true},
        DecodeCase{"tipNullNoSettings",
                   modelText("1", R"(["Curve"])", R"([{"title":"Curve","sections":[[{"cmd":"C","label":"C","tip":null}]]}])"),
                   true},
        DecodeCase{"versionFraction", modelText("1.5"), false},
        DecodeCase{"versionHuge", modelText("1e30"), false},
        DecodeCase{"versionJustOutOfRange", modelText("9223372036854775808"), false},
        DecodeCase{"versionWholeFloat", modelText("2.0"), true},
        DecodeCase{"versionNegative", modelText("-9223372036854775808"), true},
        DecodeCase{"versionString", modelText(R"("1")"), false},
        DecodeCase{"versionNull", modelText("null"), false},
        DecodeCase{"itemWithoutLabel",
                   modelText("1", R"(["Curve"])", R"([{"title":"Curve","sections":[[{"cmd":"Circle"}]]}])"), false},
        DecodeCase{"orderAsString", modelText("1", R"("Curve")"), false},
        DecodeCase{"orderWithNumber", modelText("1", R"(["Curve",3])"), false},
        DecodeCase{"menuNotObject", modelText("1", R"([])", R"([["Curve"]])"), false},
        DecodeCase{"sectionNotList", modelText("1", R"([])", R"([{"title":"Curve","sections":[{"cmd":"C"}]}])"), false},
        DecodeCase{"tipNumber",
                   modelText("1", R"([])", R"([{"title":"C","sections":[[{"cmd":"C","label":"C","tip":3}]]}])"), false},
        DecodeCase{"settingsNumber", modelText("1", R"([])", "[]", R"(,"settings":5)"), false},
        DecodeCase{"settingsEmptyString", modelText("1", R"([])", "[]", R"(,"settings":"")"), true},
        DecodeCase{"emptyEverything", R"({"version":0,"order":[],"menus":[],"unplaced":[]})", true},
        DecodeCase{"missingUnplaced", R"({"version":0,"order":[],"menus":[]})", false},
        DecodeCase{"topLevelList", "[1,2]", false},
        DecodeCase{"notJson", "{", false}),
    [](const auto& info) { return std::string(info.param.name); });

// The order names "Tools" although no such menu is given. Decoding does not compare the two lists;
// that is left to the code that builds the bar.
TEST(HostMenuModel, DecodesEveryFieldAsGiven) {
    auto m = HostMenuModel::decode(modelText("7", R"(["Curve","Tools"])", kMenus, R"(,"settings":"Preferences")"));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->version, 7);
    EXPECT_EQ(m->order, (std::vector<std::string>{"Curve", "Tools"}));
    ASSERT_EQ(m->menus.size(), 1u);
    EXPECT_EQ(m->menus[0].title, "Curve");
    ASSERT_EQ(m->menus[0].sections.size(), 1u);
    EXPECT_EQ(m->menus[0].sections[0][0], (HostMenuModel::Item{"Circle", "Circle", "Draw a circle"}));
    EXPECT_EQ(m->unplaced, std::vector<std::string>{"Loft"});
    EXPECT_EQ(m->settings, "Preferences");
}

// Null and absent both come out as no value, which keeps them apart from an empty text.
TEST(HostMenuModel, ANullTipAndNoSettingsGiveNone) {
    auto m = HostMenuModel::decode(
        modelText("1", R"(["Curve"])", R"([{"title":"Curve","sections":[[{"cmd":"C","label":"C","tip":null}]]}])"));
    ASSERT_TRUE(m);
    EXPECT_FALSE(m->menus[0].sections[0][0].tip);
    EXPECT_FALSE(m->settings);
}

// The key is written from the page's whole value, the model only from the fields it knows. A
// change in an unknown field thus gives a new key with an equal model, and code that compares keys
// will treat it as a change.
TEST(HostMenuModel, AnExtraKeyChangesTheKeyButNotTheModel) {
    Json plain = Json::parse(modelText());
    Json extra = Json::parse(modelText("1", R"(["Curve"])", kMenus, R"(,"theme":"x")"));
    Json extraChanged = Json::parse(modelText("1", R"(["Curve"])", kMenus, R"(,"theme":"y")"));
    auto a = HostMenuModel::fromPage(plain), b = HostMenuModel::fromPage(extra), c = HostMenuModel::fromPage(extraChanged);
    // Stops here if one is missing, because the lines below dereference all three.
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(a->model, b->model);
    EXPECT_NE(a->key, b->key);
    EXPECT_NE(b->key, c->key);
}

TEST(HostMenuModel, ReorderedKeysGiveTheSameKey) {
    // The two texts differ in key order at each level: the model, the menu and the item. Sorting
    // the top level alone would not make the keys equal.
    Json one = Json::parse(R"({"version":1,"order":[],"unplaced":[],"menus":[{"title":"T","sections":[[{"label":"L","cmd":"C"}]]}]})");
    Json two = Json::parse(R"({"menus":[{"sections":[[{"cmd":"C","label":"L"}]],"title":"T"}],"unplaced":[],"order":[],"version":1})");
    auto a = HostMenuModel::fromPage(one), b = HostMenuModel::fromPage(two);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->key, b->key);
    // Sorted keys and no whitespace.
    EXPECT_EQ(a->key, R"({"menus":[{"sections":[[{"cmd":"C","label":"L"}]],"title":"T"}],"order":[],"unplaced":[],"version":1})");
}

// Decoding keeps duplicates and their order; which of the two is used is decided when the bar is
// built.
TEST(HostMenuModel, TwoMenusOfOneTitleBothDecode) {
    auto m = HostMenuModel::decode(modelText(
        "1", R"(["Tools"])",
        R"([{"title":"Tools","sections":[[{"cmd":"A","label":"A"}]]},{"title":"Tools","sections":[[{"cmd":"B","label":"B"}]]}])"));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->menus.size(), 2u);
}

TEST(HostMenuModel, ThePageGivesNoModelForNullNothingOrAText) {
    // No value at all stands for a script that returned nothing, as opposed to the JSON null on
    // the next line.
    EXPECT_FALSE(HostMenuModel::fromPage(std::nullopt));
    EXPECT_FALSE(HostMenuModel::fromPage(Json(nullptr)));
    EXPECT_FALSE(HostMenuModel::fromPage(Json("model")));
    EXPECT_FALSE(HostMenuModel::fromPage(Json::array()));
    // Text that is not UTF-8 cannot be written as a key.
    EXPECT_FALSE(HostMenuModel::fromPage(Json{{"version", std::string("\xff")}}));
}

TEST(HostMenuModel, MenusAndItemsDecodeOnTheirOwn) {
    // An empty label is still a text and is accepted, unknown fields are ignored, and the tip may
    // be left out.
    EXPECT_TRUE(HostMenuModel::Item::decode(Json{{"cmd", "C"}, {"label", ""}, {"extra", 1}}));
    // Null is allowed for a tip but not for a label.
    EXPECT_FALSE(HostMenuModel::Item::decode(Json{{"cmd", "C"}, {"label", nullptr}}));
    // An empty title and a section without items both survive decoding, so the builder has to cope
    // with them.
    auto menu = HostMenuModel::Menu::decode(Json{{"title", ""}, {"sections", Json::array({Json::array()})}});
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->sections.size(), 1u);
    EXPECT_TRUE(menu->sections[0].empty());
}

}  // namespace
