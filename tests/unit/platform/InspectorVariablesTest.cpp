/*
 * Checks that removeInspectorVariables takes both inspector switches out of this process's
 * environment, returns their names and leaves another WebKit variable alone, then has a spawned
 * shell confirm it.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <glib.h>

#include "platform/InspectorVariables.h"

using namespace quorvane;

TEST(InspectorVariables, EveryInspectorSwitchLeavesTheEnvironmentChildrenIncludedAndNothingElseDoes) {
    g_setenv("WEBKIT_INSPECTOR_HTTP_SERVER", "127.0.0.1:9998", TRUE);
    g_setenv("WEBKIT_INSPECTOR_SERVER", "127.0.0.1:9999", TRUE);
    g_setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", TRUE);
    auto removed = removeInspectorVariables();
    std::sort(removed.begin(), removed.end());
    EXPECT_EQ(removed, (std::vector<std::string>{"WEBKIT_INSPECTOR_HTTP_SERVER", "WEBKIT_INSPECTOR_SERVER"}));
    EXPECT_STREQ(g_getenv("WEBKIT_DISABLE_COMPOSITING_MODE"), "1");
    g_unsetenv("WEBKIT_DISABLE_COMPOSITING_MODE");

    gchar* out = nullptr;
    // grep -c prints 0 yet exits with status 1 when nothing matches, so "|| true" keeps the
    // shell's exit status at zero.
    const gchar* argv[] = {"/bin/sh", "-c", "env | grep -c '^WEBKIT_INSPECTOR' || true", nullptr};
    ASSERT_TRUE(g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, &out, nullptr,
                             nullptr, nullptr));
    EXPECT_STREQ(out, "0\n");
    g_free(out);
    EXPECT_TRUE(removeInspectorVariables().empty());
}
