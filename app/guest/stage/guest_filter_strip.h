#pragma once

#include "app/design/photo_filter.h"
#include "app/design/screen_design_parts.h"
#include "app/editor/filter_strip.h"
#include "app/guest/stage/designed_item.h"
#include "app/guest/stage/filter_thumbnail.h"

#include <QByteArray>
#include <QPointer>
#include <functional>
#include <optional>

namespace mivo::guest {

// What the result screen's filter strip shows.
struct GuestFilterStripInputs {
    design::FilterStripDesign design; // the sharing screen's filter strip
    // The JPEG bytes of the photo the thumbnails show; none draws empty pictures.
    std::optional<QByteArray> thumbnailPhoto;
    design::PhotoFilter chosen;
    // The chosen filter's result is not shown yet: its tile carries a progress indicator.
    bool busy = false;
    std::function<void(const design::PhotoFilter&)> onSelect;
    // The filters' names, in the guest's language.
    const l10n::EditorLocalizations* texts = nullptr;
    // The process-wide thumbnails unless others are given.
    FilterThumbnails* thumbnails = nullptr;
};

// The editor's filter strip filled with thumbnails of the guest's own photo through each filter,
// at the design's spacing unchanged. Its tiles are named "photo-filter-" and the filter id.
class GuestFilterStrip final : public editor::FilterStrip {
    Q_OBJECT

  public:
    GuestFilterStrip(GuestFilterStripInputs inputs, QSizeF size, QGraphicsItem* parent = nullptr);

    // On a stage the strip is kept from build to build (see StageMedia) and given the new inputs.
    static DesignedContent content(GuestFilterStripInputs inputs);

    void setGuestInputs(const GuestFilterStripInputs& inputs);

  private:
    void followThumbnails(FilterThumbnails& thumbnails);

    QPointer<FilterThumbnails> followed_;
};

} // namespace mivo::guest
