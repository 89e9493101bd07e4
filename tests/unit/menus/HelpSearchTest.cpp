/*
 * Checks the help search from the typed text to the command shown on screen. The text goes to the
 * page's word finder, the records that come back are filtered against the menu titles, and the
 * names left can be turned into titles or rung. Two kinds of state matter: the path table, which
 * exists only after a menu bar is built, and the lines kept from earlier searches, which later
 * titles read. Tests that read lines therefore search first.
 */
#include "MenusFixture.h"

using namespace quorvane;
using namespace quorvane::menustest;
using V = std::vector<std::string>;

namespace {

// Shorter than the script that is sent; answers and call counts are matched on a part of the
// script's text.
const char* const kFind = "quorvaneHost.findWords";

class Help : public MenusTest {
protected:
    // The base set-up comes first because `menus()` needs what it creates. The bar must be built
    // before a search, since the filter and the paths depend on it.
    void SetUp() override {
        MenusTest::SetUp();
        // Revolve sits in Curve as "Revolve"; Loft as "Loft Surfaces"; Charybdis is in no menu.
        menus().build(decoded(model({menu("Curve", {{item("Revolve", "Revolve"), item("Loft", "Loft Surfaces")}})},
                                    {"Curve"})));
    }
    HelpSearch& help() { return app->helpSearch(); }
    // Due work on the queue is run before returning, so an answer delivered there is seen too. No
    // value means that the callback never ran, which is not the same as an empty list.
    std::optional<V> search(const std::string& text, int limit = 10) {
        std::optional<V> got;
        help().searchForItems(text, limit, [&](V found) { got = found; });
        fake.dispatch.runDue();
        return got;
    }
    void pageFinds(Json records) { web().answerValue(kFind, std::move(records)); }
};

TEST_F(Help, TheLimitIsKeptBetweenOneAndTwenty) {
    pageFinds(Json::array());
    // The first pair is spelled out so that the element type can be deduced for the braced ones.
    // Limits 0 and -5 are raised to 1, 7 passes unchanged, and 50 is cut to 20.
    for (auto [limit, asked] : {std::pair{0, 1}, {-5, 1}, {7, 7}, {50, 20}}) {
        EXPECT_EQ(search("loop", limit), V{});
        EXPECT_EQ(web().calls.back().args, (Json{{"q", "loop"}, {"n", asked}})) << limit;
    }
}

TEST_F(Help, TheTextGoesToThePageAsTyped) {
    pageFinds(Json::array());
    search("  Lathe ");
    EXPECT_EQ(web().calls.back().args["q"], "  Lathe ");
}

// The page has a record ready, so a search that did ask would return it. The empty list, and not a
// missing value, shows that the callback still runs.
TEST_F(Help, SpacesOnlyAnswerAtOnceWithoutAskingThePage) {
    pageFinds(Json::array({{{"name", "Revolve"}, {"line", ""}}}));
    EXPECT_EQ(search(" \t "), V{});
    EXPECT_EQ(search(""), V{});
    EXPECT_EQ(web().callsContaining(kFind), 0u);
}

// The comparison with menu titles ignores case and outer spaces, although the page receives the
// text unchanged.
TEST_F(Help, CommandsWhoseMenuTitleMatchesAreLeftOut) {
    pageFinds(Json::array({{{"name", "Revolve"}, {"line", "Spin a profile"}},
                           {{"name", "Loft"}, {"line", "Revolve-like blends"}},
                           {{"name", "Charybdis"}, {"line", ""}}}));
    // "Revolve" shows among the menu items already; Loft matches only by its line; Charybdis is in no menu.
    EXPECT_EQ(search(" REVOLVE "), (V{"Loft", "Charybdis"}));
    // No menu title contains this word, so nothing is dropped and the page's order is kept.
    EXPECT_EQ(search("lathe"), (V{"Revolve", "Loft", "Charybdis"}));
}

// A result that is not a list gives nothing, while a bad record inside a list is dropped alone and
// its neighbours stay.
TEST_F(Help, ValuesOfTheWrongShapeGiveNothing) {
    struct Case {
        const char* name;
        ScriptResult page;
        V expected;
    } cases[] = {
        {"throws", {std::nullopt, std::string("TypeError")}, {}},
        {"null", {Json(nullptr), std::nullopt}, {}},
        {"object", {Json{{"name", "Revolve"}}, std::nullopt}, {}},
        {"listOfTexts", {Json::array({"Revolve"}), std::nullopt}, {}},
        {"recordWithoutName", {Json::array({{{"line", "x"}}, {{"name", "Charybdis"}}}), std::nullopt}, {"Charybdis"}},
        {"nameNotText", {Json::array({{{"name", 4}}, {{"name", "Loft"}, {"line", 5}}}), std::nullopt}, {"Loft"}},
    };
    for (const auto& c : cases) {
        web().answers.clear();
        web().answer(kFind, [&](const Json&) { return c.page; });
        EXPECT_EQ(search("q"), c.expected) << c.name;
    }
    // The last case gave `Loft` a number as its line. The name was kept and the line counts as
    // empty.
    EXPECT_EQ(help().line("Loft"), "");
}

// A title is put together from the parts that are known: name, then menu path, then line. A
// command in no menu loses the path, an unknown name stands alone, and a value that is not a text
// gives no title.
TEST_F(Help, TitlesReadNamePathAndLine) {
    pageFinds(Json::array({{{"name", "Revolve"}, {"line", "Spin a profile around an axis"}},
                           {{"name", "Charybdis"}, {"line", "Whirl the selection"}}}));
    search("lathe");
    EXPECT_EQ(help().localizedTitles(Json("Revolve")), V{"Revolve \u2014 Curve \u25B8 Revolve: Spin a profile around an axis"});
    EXPECT_EQ(help().localizedTitles(Json("Charybdis")), V{"Charybdis: Whirl the selection"});
    EXPECT_EQ(help().localizedTitles(Json("Unknown")), V{"Unknown"});
    EXPECT_EQ(help().localizedTitles(Json(3)), V{});
}

TEST_F(Help, APageWithOnlyFindGivesTitlesWithoutLines) {
    // The script maps find's names to records with empty lines.
    std::string script;
    // The call is recorded before it is answered, so its script can be read from inside the
    // answer.
    web().answer(kFind, [&](const Json&) {
        script = web().calls.back().body;
        return ScriptResult{Json::array({{{"name", "Loft"}, {"line", ""}}}), std::nullopt};
    });
    EXPECT_EQ(search("blend"), V{"Loft"});
    EXPECT_NE(script.find("quorvaneHost.find(q, n).map((name) => ({ name, line: '' }))"), std::string::npos);
    EXPECT_EQ(help().localizedTitles(Json("Loft")), V{"Loft \u2014 Curve \u25B8 Loft Surfaces"});
}

// The second search finds `Loft` again without a line. Storing that empty text would lose the
// description learnt from the first search.
TEST_F(Help, AnEmptyLineKeepsTheEarlierOne) {
    pageFinds(Json::array({{{"name", "Loft"}, {"line", "Blend curves"}}}));
    search("blend");
    web().answers.clear();
    pageFinds(Json::array({{{"name", "Loft"}, {"line", ""}}}));
    search("surface");
    EXPECT_EQ(help().line("Loft"), "Blend curves");
}

TEST_F(Help, PickingATopicBringsTheWindowForwardAndRingsTheCommand) {
    web().answerValue("quorvaneHost.ring", "ringing");
    // Cleared first, so that finding it true later can only come from the action.
    window().key = false;
    help().performAction(std::string("Revolve"));
    EXPECT_EQ(web().callsContaining("quorvaneHost.ring"), 0u);  // it hops to the main queue first
    fake.dispatch.runDue();
    EXPECT_TRUE(window().key);
    EXPECT_EQ(web().calls.back().body, "return quorvaneHost.ring(name, path)");
    EXPECT_EQ(web().calls.back().args, (Json{{"name", "Revolve"}, {"path", "Curve \u25B8 Revolve"}}));
    // A topic that is not a text is ignored; the count below stays at the one ring from before.
    help().performAction(Json(5));
    fake.dispatch.runDue();
    EXPECT_EQ(web().callsContaining("quorvaneHost.ring"), 1u);
}

TEST_F(Help, ShowMeAnswersWithTheTextOrWhatWentWrong) {
    struct Case {
        const char* name;
        ScriptResult page;
        std::string expected;
    } cases[] = {
        {"text", {Json("shown"), std::nullopt}, "shown"},
        {"number", {Json(1), std::nullopt}, "?"},
        {"throws", {std::nullopt, std::string("no ring")}, "error"},
    };
    for (const auto& c : cases) {
        web().answers.clear();
        web().answer("quorvaneHost.ring", [&](const Json&) { return c.page; });
        std::optional<std::string> got;
        help().showMe("Charybdis", [&](std::string a) { got = a; });
        EXPECT_EQ(got, c.expected) << c.name;
        // `Charybdis` has no entry in the path table, so its path is sent as an empty text and the
        // ring is still asked for.
        EXPECT_EQ(web().calls.back().args, (Json{{"name", "Charybdis"}, {"path", ""}}));
    }
}

// The listing is the command menus' own table, so both give the same paths after a build.
TEST_F(Help, TheMenuItemsItListsAreThePathTable) {
    EXPECT_EQ(help().menuPaths(), menus().paths());
    EXPECT_EQ(help().menuPaths().at("Loft"), "Curve \u25B8 Loft Surfaces");
}

}  // namespace
