/*
 * Keeps the styles in a vector searched from the front, so the time of a lookup or an edit grows
 * with the number of entries. Public edits change a copy and leave the original alone.
 */
#include "app/design/photo_style_map.h"

#include <algorithm>

namespace mivo::design {

// Going through set keeps each number unique: {1, a}, {2, b}, {1, c} becomes 1 with c, then 2 with
// b.
PhotoStyleMap::PhotoStyleMap(std::initializer_list<Entry> entries) {
    for (const Entry& entry : entries) {
        set(entry.first, entry.second);
    }
}

const PhotoStyle* PhotoStyleMap::find(std::int64_t photoNumber) const {
    for (const Entry& entry : entries_) {
        if (entry.first == photoNumber) {
            return &entry.second;
        }
    }
    return nullptr;
}

void PhotoStyleMap::set(std::int64_t photoNumber, PhotoStyle style) {
    for (Entry& entry : entries_) {
        if (entry.first == photoNumber) {
            entry.second = std::move(style);
            return;
        }
    }
    entries_.emplace_back(photoNumber, std::move(style));
}

PhotoStyleMap PhotoStyleMap::with(std::int64_t photoNumber, PhotoStyle style) const {
    PhotoStyleMap next = *this;
    next.set(photoNumber, std::move(style));
    return next;
}

PhotoStyleMap PhotoStyleMap::without(std::int64_t photoNumber) const {
    PhotoStyleMap next = *this;
    // An absent number leaves the copy equal to this map.
    std::erase_if(next.entries_, [&](const Entry& entry) { return entry.first == photoNumber; });
    return next;
}

} // namespace mivo::design
