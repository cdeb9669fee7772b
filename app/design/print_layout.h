#pragma once

#include "app/design/json.h"
#include "app/design/photo_style_map.h"
#include "app/design/print_layout_element.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace mivo::design {

// One printed page. Layout units are output pixels: a page 1800 by 1200
// renders to 1800 by 1200 pixels. Elements are drawn in list order. An
// immutable value without equality: compare toJsonString() texts.
class PrintLayout {
  public:
    struct Fields {
        double width = 1800;
        double height = 1200;
        std::vector<PrintLayoutElement> elements{};
        PhotoStyleMap photoStyles{};
        // Photo numbers that get the guest's AI style; kept once each in
        // first-seen order, written ascending.
        std::vector<std::int64_t> aiPhotoNumbers{};
    };
    struct Changes {
        std::optional<double> width{};
        std::optional<double> height{};
        std::optional<std::vector<PrintLayoutElement>> elements{};
        std::optional<PhotoStyleMap> photoStyles{};
        std::optional<std::vector<std::int64_t>> aiPhotoNumbers{};
    };

    // Repeated AI photo numbers are dropped.
    explicit PrintLayout(Fields fields);

    // 1800 by 1200 with one photo slot "photo-1" covering it, showing photo 1.
    static PrintLayout defaultPage();
    static PrintLayoutElement defaultPhotoElement();

    double width() const { return f_.width; }
    double height() const { return f_.height; }
    const std::vector<PrintLayoutElement>& elements() const { return f_.elements; }
    const PhotoStyleMap& photoStyles() const { return f_.photoStyles; }
    const std::vector<std::int64_t>& aiPhotoNumbers() const { return f_.aiPhotoNumbers; }

    PrintLayout copyWith(const Changes& changes) const;

    // The photos the page needs: the numbers of its photo slots (1 when
    // unset), numbers of 0 or less dropped, each once, ascending.
    std::vector<std::int64_t> requiredPhotoNumbers() const;
    bool hasQrElement() const;
    // Width over height of the first photo slot of that number with a usable
    // (finite, positive) size; none when there is none.
    std::optional<double> previewAspectRatioForPhoto(std::int64_t photoNumber) const;

    // Throws FormatError when a key holds a value of the wrong kind; nothing
    // partial is returned.
    static PrintLayout fromJson(const Json& object);
    Json toJson() const;
    // Writes the page keys into an object that may hold others already.
    void writeJsonInto(Json& object) const;
    std::string toJsonString() const;

  private:
    Fields f_;
};

} // namespace mivo::design
