/*
 * Checks when guards and bound callbacks taken from a Lifetime go dead: when its owner is
 * destroyed, or at end(), after which new guards are live again.
 */
#include "platform/Lifetime.h"

#include <functional>
#include <memory>

#include <gtest/gtest.h>

namespace quorvane {
namespace {

struct Owner {
    Lifetime lifetime;
    int calls = 0;
};

TEST(Lifetime, GuardsAndBoundCallbacksSeeTheirOwnerGo) {
    auto owner = std::make_unique<Owner>();
    Lifetime::Guard guard = owner->lifetime.guard();
    int seen = 0;
    std::function<void(int)> bound = owner->lifetime.bind([&seen](int n) { seen += n; });

    EXPECT_TRUE(guard);
    bound(2);
    EXPECT_EQ(seen, 2);

    owner.reset();
    EXPECT_FALSE(guard);
    // The call itself must stay harmless: the 5 is dropped and seen remains 2.
    bound(5);
    EXPECT_EQ(seen, 2);
}

TEST(Lifetime, EndStopsEarlierGuardsAndLaterOnesLive) {
    Owner owner;
    auto before = owner.lifetime.guard();
    owner.lifetime.end();
    EXPECT_FALSE(before);
    EXPECT_TRUE(owner.lifetime.guard());
}

TEST(Lifetime, ACopyHasALifetimeOfItsOwn) {
    auto original = std::make_unique<Owner>();
    // Were the lifetime shared by the copy, destroying the original would turn ofCopy false.
    Owner copy = *original;
    auto ofCopy = copy.lifetime.guard();
    original.reset();
    EXPECT_TRUE(ofCopy);
    Lifetime::Guard empty;
    EXPECT_FALSE(empty);
}

}  // namespace
}  // namespace quorvane
