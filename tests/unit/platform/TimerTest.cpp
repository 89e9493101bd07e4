/*
 * Checks the conversion of seconds to guint milliseconds at both ends: 4294968 s would be
 * 4294968000 ms, past G_MAXUINT at 4294967295, so it stops there, while negative and NaN delays
 * give 0.
 */
#include <gtest/gtest.h>

#include <limits>

#include "platform/GlibDispatch.h"

using namespace quorvane;

// A gate's "--auto 4294968" once wrapped around to 0.7 seconds.
TEST(TimerMilliseconds, LongDelaysAreClampedNeverWrapped) {
    struct Case {
        double seconds;
        guint ms;
    } cases[] = {
        {0.25, 250},
        {120, 120000},
        {4294967.0, 4294967000u},
        {4294968.0, G_MAXUINT},
        {1e300, G_MAXUINT},
        {std::numeric_limits<double>::infinity(), G_MAXUINT},
        {-1, 0},
        {std::numeric_limits<double>::quiet_NaN(), 0},
    };
    for (const auto& c : cases) EXPECT_EQ(timerMilliseconds(c.seconds), c.ms) << c.seconds;
}
