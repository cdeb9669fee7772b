/*
 * Finds a zip archive's end record by searching backwards, then follows the central directory it
 * points to and copies out the content of uncompressed entries. Offsets read from the archive are
 * checked against the buffer before they are followed. One bad record makes the whole result
 * absent, while a compressed entry is merely skipped.
 */
#include "devcloud/stored_zip.h"

#include <cstdint>

namespace devcloud {
namespace {

// Reads width bytes (at most 4) as a little-endian number, starting from the highest: 50 4b 05 06
// gives 0x06054b50. The caller must have checked that at + width lies within bytes.
std::uint32_t le(std::string_view bytes, std::size_t at, int width) {
    std::uint32_t value = 0;
    for (int i = width - 1; i >= 0; --i) {
        value = (value << 8) | std::uint8_t(bytes[at + std::size_t(i)]);
    }
    return value;
}

} // namespace

std::optional<std::vector<ZipEntry>> readStoredZip(std::string_view bytes) {
    constexpr std::size_t kEndSize = 22;
    if (bytes.size() < kEndSize) {
        return std::nullopt;
    }
    // The end record sits at the end, followed by a comment of at most 65535 bytes.
    std::size_t end = std::string_view::npos;
    const std::size_t lowest =
        bytes.size() > kEndSize + 65535 ? bytes.size() - kEndSize - 65535 : 0;
    // The comparison comes before the decrement, so the first at is size - 22 and the last is
    // lowest, without wrapping below 0. An input of 22 bytes gets one try, at 0.
    for (std::size_t at = bytes.size() - kEndSize + 1; at-- > lowest;) {
        if (le(bytes, at, 4) == 0x06054b50) {
            end = at;
            break;
        }
    }
    if (end == std::string_view::npos) {
        return std::nullopt;
    }
    const std::size_t count = le(bytes, end + 10, 2);
    std::size_t at = le(bytes, end + 16, 4);
    std::vector<ZipEntry> entries;
    for (std::size_t i = 0; i < count; ++i) {
        if (at + 46 > bytes.size() || le(bytes, at, 4) != 0x02014b50) {
            return std::nullopt;
        }
        const auto method = le(bytes, at + 10, 2);
        const std::size_t compressed = le(bytes, at + 20, 4);
        const std::size_t size = le(bytes, at + 24, 4);
        const std::size_t nameLength = le(bytes, at + 28, 2);
        const std::size_t extraLength = le(bytes, at + 30, 2);
        const std::size_t commentLength = le(bytes, at + 32, 2);
        const std::size_t local = le(bytes, at + 42, 4);
        if (at + 46 + nameLength > bytes.size()) {
            return std::nullopt;
        }
        std::string name(bytes.substr(at + 46, nameLength));
        at += 46 + nameLength + extraLength + commentLength;
        if (local + 30 > bytes.size() || le(bytes, local, 4) != 0x04034b50) {
            return std::nullopt;
        }
        // The local header has its own name and extra lengths, which may differ from the
        // directory's. With local 0, a 5-byte name and no extra field, data is 35.
        const std::size_t data = local + 30 + le(bytes, local + 26, 2) + le(bytes, local + 28, 2);
        if (data > bytes.size() || compressed > bytes.size() - data) {
            return std::nullopt;
        }
        if (method != 0 || compressed != size) {
            continue;
        }
        entries.push_back(ZipEntry{std::move(name), std::string(bytes.substr(data, size))});
    }
    return entries;
}

} // namespace devcloud
