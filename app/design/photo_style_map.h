#pragma once

#include "app/design/photo_style.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace mivo::design {

// Photo number to style, in insertion order (the order the JSON keeps).
// Setting an existing number replaces its style in place.
class PhotoStyleMap {
  public:
    using Entry = std::pair<std::int64_t, PhotoStyle>;

    PhotoStyleMap() = default;
    PhotoStyleMap(std::initializer_list<Entry> entries);

    const std::vector<Entry>& entries() const { return entries_; }
    bool empty() const { return entries_.empty(); }
    std::size_t size() const { return entries_.size(); }
    // The style of the number, or nullptr.
    const PhotoStyle* find(std::int64_t photoNumber) const;

    PhotoStyleMap with(std::int64_t photoNumber, PhotoStyle style) const;
    PhotoStyleMap without(std::int64_t photoNumber) const;

  private:
    void set(std::int64_t photoNumber, PhotoStyle style);

    std::vector<Entry> entries_;
};

} // namespace mivo::design
