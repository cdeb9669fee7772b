/*
 * Draws small JPEG gradients on request and keeps them in memory. A file name is reduced to its
 * key, the key's place in the starter list picks a hue, and the encoded picture is cached under
 * that key. The cache is shared by all callers and guarded by a mutex.
 */
#include "devcloud/sample_pictures.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <turbojpeg.h>

namespace devcloud {
namespace {

constexpr int kWidth = 480;
constexpr int kHeight = 360;

struct Rgb {
    std::uint8_t r, g, b;
};

std::string encode(Rgb from, Rgb to) {
    std::vector<unsigned char> pixels(std::size_t(kWidth) * kHeight * 3);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            // Runs along the diagonal from 0 at the top left to 838 * 255 / 838 = 255 at the
            // bottom right, so both end colours are reached exactly.
            const int t = (x + y) * 255 / (kWidth + kHeight - 2);
            // The sum is done in int because b - a may be negative: from 200 to 90 at t = 127
            // gives 200 - 54 = 146.
            const auto mix = [t](int a, int b) { return (unsigned char)(a + (b - a) * t / 255); };
            unsigned char* p = &pixels[(std::size_t(y) * kWidth + x) * 3];
            p[0] = mix(from.r, to.r);
            p[1] = mix(from.g, to.g);
            p[2] = mix(from.b, to.b);
        }
    }
    const std::unique_ptr<void, int (*)(tjhandle)> encoder(tjInitCompress(), tjDestroy);
    unsigned char* jpeg = nullptr;
    unsigned long size = 0;
    // TurboJPEG allocates the output as jpeg starts out null, so it must be freed with tjFree on
    // both paths. A pitch of 0 means rows without padding.
    if (!encoder || tjCompress2(encoder.get(), pixels.data(), kWidth, 0, kHeight, TJPF_RGB, &jpeg,
                                &size, TJSAMP_420, 85, 0) != 0) {
        tjFree(jpeg);
        throw std::runtime_error("cannot encode a sample picture");
    }
    std::string out(reinterpret_cast<const char*>(jpeg), size);
    tjFree(jpeg);
    return out;
}

Rgb colourOf(std::size_t index, std::size_t count) {
    // Evenly spread hues, bright enough to tell apart.
    const double hue = 360.0 * double(index) / double(count);
    const auto channel = [hue](double offset) {
        const double h = std::fmod(hue + offset, 360.0) / 60.0;
        const double v = std::clamp(std::abs(h - 3.0) - 1.0, 0.0, 1.0);
        return std::uint8_t(60 + v * 180);
    };
    return {channel(0), channel(240), channel(120)};
}

} // namespace

const std::vector<std::string>& starterKeys() {
    // Order and length both matter: a starter's colour follows from its position, so adding a key
    // shifts the hues of others.
    static const std::vector<std::string> keys = {"cartoon", "popart",    "watercolor", "oil",
                                                  "anime",   "cyberpunk", "vintage",    "noir",
                                                  "winter",  "party"};
    return keys;
}

std::optional<std::string> samplePicture(std::string_view fileName) {
    static constexpr std::string_view kPrefix = "ai-prompt-";
    static constexpr std::string_view kSuffix = ".jpg";
    // The name must be longer than both affixes together (14 characters), so they cannot overlap
    // and the key is never empty.
    if (fileName.size() <= kPrefix.size() + kSuffix.size() ||
        fileName.substr(0, kPrefix.size()) != kPrefix ||
        fileName.substr(fileName.size() - kSuffix.size()) != kSuffix) {
        return std::nullopt;
    }
    const std::string key(
        fileName.substr(kPrefix.size(), fileName.size() - kPrefix.size() - kSuffix.size()));
    const auto& keys = starterKeys();
    const auto found = std::find(keys.begin(), keys.end(), key);
    // Unknown keys are refused before the cache is touched, so it cannot grow with arbitrary
    // names. "reference" is no starter but has a grey picture.
    if (found == keys.end() && key != "reference") {
        return std::nullopt;
    }
    static std::mutex mutex;
    static std::map<std::string, std::string> drawn;
    std::lock_guard lock(mutex);
    auto& picture = drawn[key];
    // An empty entry means not drawn yet. If encoding throws, it stays empty and the next call
    // tries again.
    if (picture.empty()) {
        if (found == keys.end()) {
            picture = encode({200, 200, 200}, {90, 90, 90});
        } else {
            const auto index = std::size_t(found - keys.begin());
            picture = encode(colourOf(index, keys.size()), {30, 30, 40});
        }
    }
    return picture;
}

} // namespace devcloud
