/*
 * Launches the app on the fakes before each menu test and gives the tests two groups of helpers.
 * One flattens menu items into short strings, so an expectation compares plain text instead of
 * fields. The other builds host menu models as JSON and decodes them. SetUp must have run before
 * menus() is called, since that goes through the launched app.
 */
#pragma once
// A launched delegate on the fakes, and a compact text form of menu items for comparisons.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include <glib.h>

#include "fakes/FakePlatform.h"
#include "shell/LaunchedApp.h"
#include "menus/CommandMenus.h"
#include "menus/HelpSearch.h"
#include "shell/AppDelegate.h"

namespace quorvane::menustest {

using namespace quorvane::fakes;

// "⌥⌘h hideOtherApplications:", "Open… ⌘o openItem:@documents", "New runItem:@menus =New".
inline std::string describe(const MenuItem& m) {
    if (m.separator) return "---";
    std::string s = m.title;
    // Command with no key prints nothing, so such an item shows its bare title. Any other modifier
    // set prints even without a key: Option and Command with an empty accelerator add a space and
    // ⌥⌘.
    bool showMods = !m.accelerator.empty() || m.modifiers != ModCommand;
    if (showMods) {
        s += " ";
        if (m.modifiers & ModControl) s += "^";
        if (m.modifiers & ModOption) s += "⌥";
        if (m.modifiers & ModShift) s += "⇧";
        if (m.modifiers & ModCommand) s += "⌘";
        s += m.accelerator == "\b" ? std::string("⌫") : m.accelerator;
    }
    if (!m.action.empty()) s += " " + m.action;
    if (!m.target.empty()) s += "@" + m.target;
    if (m.payload.is_string()) s += " =" + m.payload.get<std::string>();
    if (!m.toolTip.empty()) s += " tip:" + m.toolTip;
    if (m.alternate) s += " (alt)";
    if (m.hasSubmenu) s += " ▾";
    return s;
}

inline std::vector<std::string> describe(const std::vector<MenuItem>& items) {
    std::vector<std::string> out;
    for (const auto& m : items) out.push_back(describe(m));
    return out;
}

inline std::vector<std::string> titles(const MenuItem& bar) {
    std::vector<std::string> out;
    for (const auto& m : bar.submenu) out.push_back(m.title);
    return out;
}

// Gives the first match when titles repeat, and null when there is none. The result points into
// parent.submenu, so do not keep it past a change to that list.
inline const MenuItem* child(const MenuItem& parent, const std::string& title) {
    for (const auto& m : parent.submenu)
        if (m.title == title) return &m;
    return nullptr;
}

class MenusTest : public quorvane::testing::LaunchedApp {
protected:
    void SetUp() override {
        LaunchedApp::SetUp();
        launch();
        ASSERT_TRUE(fake.app.web);
        ASSERT_TRUE(fake.app.window);
    }

    CommandMenus& menus() { return app->menus(); }

    static Json item(const std::string& cmd, const std::string& label, Json tip = nullptr) {
        Json i = {{"cmd", cmd}, {"label", label}};
        if (!tip.is_null()) i["tip"] = tip;
        return i;
    }
    static Json menu(const std::string& title, Json sections) { return {{"title", title}, {"sections", sections}}; }
    static Json model(Json menus, Json order, Json unplaced = Json::array()) {
        return {{"version", 1}, {"order", order}, {"menus", menus}, {"unplaced", unplaced}};
    }
    // The menus listed in braces, always as an array: one value in braces is a copy of that value
    // to some compilers and an array of it to others.
    static Json model(std::initializer_list<Json> menus, Json order, Json unplaced = Json::array()) {
        // The vector makes the first argument a Json, which sends the call to the overload above
        // and not back into this one.
        return model(Json(std::vector<Json>(menus)), std::move(order), std::move(unplaced));
    }
    static HostMenuModel decoded(const Json& value) {
        auto m = HostMenuModel::decode(value);
        // A value that does not decode fails the test without stopping it; the caller carries on
        // with a default model.
        EXPECT_TRUE(m.has_value()) << value.dump();
        return m.value_or(HostMenuModel{});
    }

};

}  // namespace quorvane::menustest
