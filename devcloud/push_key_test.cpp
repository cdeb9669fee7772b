#include "devcloud/push_key.h"

#include <gtest/gtest.h>

namespace devcloud {
namespace {

using std::chrono::milliseconds;
using Time = std::chrono::system_clock::time_point;

TEST(PushKeysTest, KeysSortInTheOrderTheyWereMade) {
    PushKeys keys;
    const Time now{milliseconds(1700000000000)};
    std::vector<std::string> made;
    // Many in one millisecond, then later ones, then some after the clock stepped back.
    for (int i = 0; i < 5000; ++i) {
        made.push_back(keys.next(now));
    }
    made.push_back(keys.next(now + milliseconds(1)));
    made.push_back(keys.next(now + milliseconds(2)));
    made.push_back(keys.next(now - milliseconds(60000)));
    made.push_back(keys.next(now + milliseconds(2)));
    for (std::size_t i = 1; i < made.size(); ++i) {
        ASSERT_LT(made[i - 1], made[i]) << "key " << i;
    }
    for (const auto& key : made) {
        ASSERT_EQ(key.size(), 20u);
        ASSERT_EQ(key.find_first_not_of(
                      "-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz"),
                  std::string::npos)
            << key;
    }
    // The first eight characters are the time in milliseconds, in base 64.
    EXPECT_EQ(keys.next(Time{milliseconds(0)}).substr(0, 8), made.back().substr(0, 8))
        << "a clock that stepped back keeps the last time";
    EXPECT_EQ(PushKeys().next(Time{milliseconds(0)}).substr(0, 8), "--------");
    EXPECT_EQ(PushKeys().next(Time{milliseconds(64 + 2)}).substr(0, 8), "------01");
}

} // namespace
} // namespace devcloud
