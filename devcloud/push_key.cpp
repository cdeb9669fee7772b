/*
 * Builds each key from the time and twelve base-64 digits, under one lock because a key may depend
 * on what the previous call left behind.
 */
#include "devcloud/push_key.h"

#include "devcloud/crypto.h"

namespace devcloud {
namespace {

// In the order of their character codes, so that the keys sort as texts.
constexpr std::string_view kDigits =
    "-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz";

} // namespace

std::string PushKeys::next(std::chrono::system_clock::time_point now) {
    std::lock_guard lock(mutex_);
    long long millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    if (millis <= lastMillis_) {
        millis = lastMillis_;
        // Adds one with carry from the last digit: an ending of 5, 63 becomes 6, 0.
        for (auto digit = lastRandom_.rbegin(); digit != lastRandom_.rend(); ++digit) {
            if (++*digit < int(kDigits.size())) {
                break;
            }
            *digit = 0;
        }
    } else {
        lastMillis_ = millis;
        for (int& digit : lastRandom_) {
            digit = int(randomBelow(kDigits.size()));
        }
    }
    std::string key(20, kDigits[0]);
    // Filled from the right, lowest digit first: 66 leaves 2, written '1', then 1, written '0',
    // giving "------01".
    for (int i = 7; i >= 0; --i) {
        key[std::size_t(i)] = kDigits[std::size_t(millis % 64)];
        millis /= 64;
    }
    for (std::size_t i = 0; i < lastRandom_.size(); ++i) {
        key[8 + i] = kDigits[std::size_t(lastRandom_[i])];
    }
    return key;
}

} // namespace devcloud
