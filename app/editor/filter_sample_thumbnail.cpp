#include "app/editor/filter_sample_thumbnail.h"

#include "app/design/color_matrix_filter.h"

#include <QHash>
#include <QImage>
#include <QPainter>
#include <array>

namespace mivo::editor {
namespace {

using BandColors = std::array<QColor, 3>;

constexpr std::array<QRgb, 3> kBands{qRgb(127, 179, 224), qRgb(226, 176, 143), qRgb(59, 74, 63)};
constexpr std::array<int, 3> kBandShares{1, 2, 1};

// The three colours through the filter's matrix, by the same routine that filters photos, so the
// sample shows what the filter does to a picture.
BandColors filteredBands(const design::PhotoFilter& filter) {
    QImage bands(int(kBands.size()), 1, QImage::Format_ARGB32);
    for (int i = 0; i < int(kBands.size()); ++i) {
        bands.setPixel(i, 0, kBands[std::size_t(i)]);
    }
    const QImage filtered = filter.id == QLatin1String("original")
                                ? bands
                                : design::applyColorMatrix(bands, filter.matrix());
    BandColors colors;
    for (int i = 0; i < int(kBands.size()); ++i) {
        colors[std::size_t(i)] = QColor(filtered.pixel(i, 0));
    }
    return colors;
}

const BandColors& bandsFor(const design::PhotoFilter& filter) {
    static QHash<QString, BandColors> kept; // UI thread only, like every view
    auto found = kept.constFind(filter.id);
    if (found == kept.constEnd()) {
        found = kept.insert(filter.id, filteredBands(filter));
    }
    return *found;
}

} // namespace

void paintFilterSample(QPainter& painter, const QRectF& box, const design::PhotoFilter& filter) {
    const BandColors& colors = bandsFor(filter);
    const double share = box.height() / (kBandShares[0] + kBandShares[1] + kBandShares[2]);
    // The middle band fills the whole box first, so that the outer bands meet it without a
    // seam of whatever lies beneath when the edges fall between pixels.
    painter.save();
    // Bands meet on whole pixels: a blended row between two bands reads as a line.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.fillRect(box, colors[1]);
    painter.fillRect(QRectF(box.left(), box.top(), box.width(), share * kBandShares[0]), colors[0]);
    const double bottomHeight = share * kBandShares[2];
    painter.fillRect(QRectF(box.left(), box.bottom() - bottomHeight, box.width(), bottomHeight),
                     colors[2]);
    painter.restore();
}

FilterSampleThumbnail::FilterSampleThumbnail(design::PhotoFilter filter, QSizeF size,
                                             QGraphicsItem* parent)
    : QGraphicsObject(parent), filter_(std::move(filter)), size_(size) {
    setObjectName(QStringLiteral("filter-sample-") + filter_.id);
}

void FilterSampleThumbnail::setSize(QSizeF size) {
    if (size != size_) {
        prepareGeometryChange();
        size_ = size;
    }
}

QRectF FilterSampleThumbnail::boundingRect() const {
    return QRectF(QPointF(0, 0), size_);
}

void FilterSampleThumbnail::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    paintFilterSample(*painter, boundingRect(), filter_);
}

FilterSampleThumbnailWidget::FilterSampleThumbnailWidget(design::PhotoFilter filter,
                                                         QWidget* parent)
    : QWidget(parent), filter_(std::move(filter)) {
    setObjectName(QStringLiteral("filter-sample-") + filter_.id);
}

void FilterSampleThumbnailWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintFilterSample(painter, QRectF(rect()), filter_);
}

} // namespace mivo::editor
