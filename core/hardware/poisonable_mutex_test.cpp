/*
 * Shows that an exception thrown inside the guarded work reaches the caller, and that later
 * holders of the same mutex are told it is poisoned, however often they ask.
 */
#include "core/hardware/poisonable_mutex.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace nativecore::hardware {
namespace {

TEST(PoisonableMutexTest, AHolderThatThrowsPoisonsItForGood) {
    PoisonableMutex mutex;
    EXPECT_FALSE(mutex.run([](bool poisoned) { return poisoned; }));
    EXPECT_THROW(mutex.run([](bool) -> int { throw std::runtime_error("fault"); }),
                 std::runtime_error);
    EXPECT_TRUE(mutex.run([](bool poisoned) { return poisoned; }));
    EXPECT_TRUE(mutex.run([](bool poisoned) { return poisoned; })) << "and it stays so";
}

} // namespace
} // namespace nativecore::hardware
