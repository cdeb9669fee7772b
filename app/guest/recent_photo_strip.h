#pragma once

#include "app/design/screen_design_parts.h"
#include "app/devices/hardware_records.h"
#include "app/guest/stage/designed_item.h"
#include "app/storage/gallery_records.h"

#include <QColor>
#include <QImage>
#include <QPointF>
#include <functional>
#include <optional>
#include <vector>

class QGraphicsPathItem;

namespace mivo::guest {

// What the result's strip of recent photos shows.
struct RecentPhotoStripInputs {
    design::RecentPhotoStripDesign design; // the sharing screen's recent strip
    std::vector<storage::GalleryPhotoRecord> records;
    // The photo the result shows: its tile is the selected one.
    QString shownPhotoPath;
    // The session's own print: its tile draws these bytes, not the file.
    std::optional<devices::CapturedPhoto> sessionPhoto;
    std::function<void(const storage::GalleryPhotoRecord&)> onSelect;
};

// One square of the strip: a dark translucent tile with rounded corners, the photo fitted inside
// a small margin, framed in the selection colour when selected. The picture is decoded at 480
// pixels wide off the UI thread on its first paint; a picture from memory keeps the previous one
// until the new one is decoded, and a file that cannot be read draws nothing. Named
// "recent-photo-" and the record's id.
class RecentPhotoTile final : public DesignedItem {
    Q_OBJECT

  public:
    static constexpr int kDecodeWidth = 480;

    struct Inputs {
        storage::GalleryPhotoRecord record;
        bool selected = false;
        QColor selectionColour;
        // Bytes to draw instead of the file.
        std::optional<QByteArray> memory;
    };

    RecentPhotoTile(Inputs inputs, double side, QGraphicsItem* parent = nullptr);

    void setInputs(Inputs inputs, double side);
    const Inputs& inputs() const { return inputs_; }
    // The decoded picture; null until it is decoded, and for a file that cannot be read.
    const QImage& picture() const { return picture_; }

    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

  private:
    void decode();

    Inputs inputs_;
    QImage picture_;
    // What picture_ was (or is being) decoded from: the path, or the bytes.
    std::optional<QString> requestedPath_;
    std::optional<QByteArray> requestedBytes_;
};

// The strip of the event's recent photos on the result screen: a row (direction "horizontal") or
// a column of square tiles as wide as the box's cross extent, `spacing` apart, scrolled by a drag
// or the wheel along it, with its scroll thumb always shown while the tiles are longer than the
// box. A tap on a tile reports its record. Kept across the stage's rebuilds, with its tiles by id,
// so the scroll position and the decoded pictures stay.
class RecentPhotoStrip final : public DesignedItem {
    Q_OBJECT

  public:
    RecentPhotoStrip(RecentPhotoStripInputs inputs, QSizeF size, QGraphicsItem* parent = nullptr);

    static DesignedContent content(RecentPhotoStripInputs inputs);

    void setInputs(RecentPhotoStripInputs inputs, QSizeF size);
    const RecentPhotoStripInputs& inputs() const { return inputs_; }
    // The tiles in record order.
    const std::vector<RecentPhotoTile*>& tiles() const { return tiles_; }
    double scrollOffset() const { return offset_; }
    bool vertical() const;
    // The selection colour: the design's, else #2563EB.
    QColor selectionColour() const;

    void paint(QPainter*, const QStyleOptionGraphicsItem*, QWidget*) override {}

  protected:
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
    void wheelEvent(QGraphicsSceneWheelEvent* event) override;

  private:
    void rebuild();
    void place();
    double side() const;
    double pitch() const;
    double length() const;
    double contentLength() const;
    void scrollTo(double offset);
    double along(QPointF point) const;
    RecentPhotoTile* tileAt(QPointF point) const;

    RecentPhotoStripInputs inputs_;
    std::vector<RecentPhotoTile*> tiles_;
    QGraphicsPathItem* thumb_ = nullptr;
    double offset_ = 0;
    QPointF pressAt_;
    double offsetAtPress_ = 0;
    bool dragging_ = false;
};

} // namespace mivo::guest
