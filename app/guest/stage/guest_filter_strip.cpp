/*
 * Turns the guest screen's inputs into those of the editor's filter strip, with a drawing callback
 * that paints the guest's photo through each tile's filter. Decoding happens elsewhere and later,
 * so a tile may first paint nothing or the previous photo; the strip listens for the decoded
 * signal and repaints its tiles then. The same conversion serves a new strip and one kept from an
 * earlier build.
 */
#include "app/guest/stage/guest_filter_strip.h"

#include "app/editor/filter_strip_tile.h"
#include "app/guest/stage/filter_thumbnail.h"
#include "app/guest/stage/stage_media.h"

namespace mivo::guest {
namespace {

editor::FilterStripInputs stripInputs(const GuestFilterStripInputs& inputs,
                                      FilterThumbnails& thumbnails) {
    editor::FilterStripInputs strip;
    strip.design = inputs.design;
    strip.selectedId = inputs.chosen.id;
    if (inputs.thumbnailPhoto) {
        // The callback holds its own handle on the bytes but only a reference to the thumbnails,
        // which must outlive any painting by the strip.
        strip.sample = [&thumbnails,
                        photo = *inputs.thumbnailPhoto](QPainter& painter, const QRectF& box,
                                                        const design::PhotoFilter& filter) {
            thumbnails.paint(painter, box, photo, filter);
        };
    } else {
        // An empty picture: the tile's frame and label only.
        strip.sample = [](QPainter&, const QRectF&, const design::PhotoFilter&) {};
    }
    strip.busy = inputs.busy;
    strip.onChoice = inputs.onSelect;
    strip.scale = 1;
    strip.texts = inputs.texts;
    return strip;
}

FilterThumbnails& thumbnailsOf(const GuestFilterStripInputs& inputs) {
    return inputs.thumbnails ? *inputs.thumbnails : FilterThumbnails::shared();
}

} // namespace

GuestFilterStrip::GuestFilterStrip(GuestFilterStripInputs inputs, QSizeF size,
                                   QGraphicsItem* parent)
    : editor::FilterStrip(stripInputs(inputs, thumbnailsOf(inputs)), size, parent) {
    followThumbnails(thumbnailsOf(inputs));
}

void GuestFilterStrip::setGuestInputs(const GuestFilterStripInputs& inputs) {
    FilterThumbnails& thumbnails = thumbnailsOf(inputs);
    setInputs(stripInputs(inputs, thumbnails));
    followThumbnails(thumbnails);
}

void GuestFilterStrip::followThumbnails(FilterThumbnails& thumbnails) {
    // Each rebuild comes through here. Without this test each would add one more connection, and a
    // single decode would repaint the tiles several times.
    if (followed_ == &thumbnails) {
        return;
    }
    // Null on the first call, and also when the followed thumbnails were destroyed, which ended
    // their connections too.
    if (followed_) {
        disconnect(followed_, nullptr, this, nullptr);
    }
    followed_ = &thumbnails;
    // The tiles are looked up when the signal comes, so ones made after this call are repainted as
    // well.
    connect(followed_, &FilterThumbnails::decoded, this, [this] {
        for (editor::FilterStripTile* tile : tiles()) {
            tile->update();
        }
    });
}

DesignedContent GuestFilterStrip::content(GuestFilterStripInputs inputs) {
    return [inputs = std::move(inputs)](QSizeF size,
                                        StageMedia& media) -> std::unique_ptr<QGraphicsObject> {
        // Kept across rebuilds, so the strip keeps its scroll position, its tiles fade their frame
        // on a new choice and the spinner turns on.
        return keptItem<GuestFilterStrip>(
            media, QStringLiteral("guest-filter-strip"),
            [&](GuestFilterStrip& strip) {
                strip.setGuestInputs(inputs);
                strip.setSize(size);
            },
            [&] { return std::make_unique<GuestFilterStrip>(inputs, size); });
    };
}

} // namespace mivo::guest
