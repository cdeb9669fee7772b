/*
 * Paints one filter tile in layers: the selection frame, the sample clipped inside it, a veil with
 * a turning spinner while veiled, and the label below. New state comes in through setLook and
 * setSample, which store it and ask for a repaint; setLook also drives the two animations.
 * Painting changes no member: it reads look_, the fade level in frameShown_ and the spinner's
 * current angle.
 */
#include "app/editor/filter_strip_tile.h"

#include "app/shell/theme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace mivo::editor {
namespace {

constexpr int kSelectionFadeMs = 150;
constexpr int kSpinnerTurnMs = 1400;
constexpr double kSpinnerStroke = 3;
constexpr double kSpinnerSweepDegrees = 270;
constexpr double kVeilOpacity = 0.4;
constexpr double kUnselectedLabelOpacity = 0.75;

} // namespace

FilterStripTile::FilterStripTile(design::PhotoFilter filter, FilterSamplePainter sample,
                                 FilterStripTileLook look, QGraphicsItem* parent)
    : QGraphicsObject(parent), filter_(std::move(filter)), sample_(std::move(sample)),
      look_(std::move(look)), frameShown_(look_.selected ? 1 : 0) {
    setObjectName(QStringLiteral("photo-filter-") + filter_.id);
    setAcceptedMouseButtons(Qt::NoButton);
    frameFade_.setDuration(kSelectionFadeMs);
    connect(&frameFade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        frameShown_ = value.toDouble();
        update();
    });
    spinner_.setStartValue(0.0);
    spinner_.setEndValue(360.0);
    spinner_.setDuration(kSpinnerTurnMs);
    // Loops until stopped; 0 and 360 degrees are the same angle, so the arc does not jump between
    // turns.
    spinner_.setLoopCount(-1);
    connect(&spinner_, &QVariantAnimation::valueChanged, this, [this] { update(); });
    followVeil();
}

void FilterStripTile::setLook(FilterStripTileLook look) {
    const bool selectionChanged = look.selected != look_.selected;
    // The scene must hear of a new size while boundingRect still gives the old one, so this comes
    // before look_ is replaced.
    if (look.metrics.tile() != look_.metrics.tile()) {
        prepareGeometryChange();
    }
    look_ = std::move(look);
    if (selectionChanged) {
        frameFade_.stop();
        // Starts from the level now on screen: a tile deselected when its frame is at 0.6 fades
        // from 0.6 to 0 without a jump.
        frameFade_.setStartValue(frameShown_);
        frameFade_.setEndValue(look_.selected ? 1.0 : 0.0);
        frameFade_.start();
    }
    followVeil();
    update();
}

void FilterStripTile::setSample(FilterSamplePainter sample) {
    sample_ = std::move(sample);
    update();
}

// Called after every new look. A spinner already running keeps its angle when the veil stays on;
// lifting the veil ends the animation and with it the repaints it asks for.
void FilterStripTile::followVeil() {
    if (look_.veiled && spinner_.state() != QAbstractAnimation::Running) {
        spinner_.start();
    } else if (!look_.veiled) {
        spinner_.stop();
    }
}

QRectF FilterStripTile::boundingRect() const {
    return QRectF(QPointF(0, 0), look_.metrics.tile());
}

void FilterStripTile::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    const FilterStripMetrics& m = look_.metrics;
    const QRectF frame(QPointF(0, 0), m.frame);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    if (frameShown_ > 0) {
        QColor fill = look_.selectionColor;
        // Scales the colour's own alpha, so a selection colour of alpha 0.8 is drawn at 0.4
        // halfway through the fade.
        fill.setAlphaF(float(fill.alphaF() * frameShown_));
        painter->setPen(Qt::NoPen);
        painter->setBrush(fill);
        painter->drawRoundedRect(frame, m.outerRadius, m.outerRadius);
    }
    const QRectF content = frame.adjusted(m.frameWidth, m.frameWidth, -m.frameWidth, -m.frameWidth);
    // A frame no larger than its two borders leaves no content: 10 wide with a border of 5 gives
    // width 0, and sample and veil are skipped.
    if (content.isValid()) {
        QPainterPath clip;
        clip.addRoundedRect(content, m.innerRadius, m.innerRadius);
        // The inner save keeps the rounded clip, and what the sample painter changes, away from
        // the label.
        painter->save();
        painter->setClipPath(clip, Qt::IntersectClip);
        if (sample_) {
            sample_(*painter, content, filter_);
        }
        if (look_.veiled) {
            paintVeil(*painter, content);
        }
        painter->restore();
    }
    paintLabel(*painter);
    painter->restore();
}

void FilterStripTile::paintVeil(QPainter& painter, const QRectF& content) const {
    painter.fillRect(content, QColor(0, 0, 0, qRound(255 * kVeilOpacity)));
    const double side = look_.metrics.spinnerSide;
    const QRectF spinner(content.center() - QPointF(side / 2, side / 2), QSizeF(side, side));
    // Half the pen's width, 1.5, keeps the whole stroke inside the spinner's square.
    const double inset = kSpinnerStroke / 2;
    QPen pen(Qt::white, kSpinnerStroke);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // Qt counts arc angles counter-clockwise in sixteenths of a degree, so the minus makes the arc
    // turn clockwise: 90 becomes -1440.
    const double start = -spinner_.currentValue().toDouble();
    painter.drawArc(spinner.adjusted(inset, inset, -inset, -inset), qRound(start * 16),
                    qRound(kSpinnerSweepDegrees * 16));
}

void FilterStripTile::paintLabel(QPainter& painter) const {
    const FilterStripMetrics& m = look_.metrics;
    if (m.fontSize <= 0) {
        return;
    }
    // A size such as 0.3 rounds to 0, which is no usable font size, hence the floor of 1.
    const QFont font = shell::themeFont(std::max(1, qRound(m.fontSize)),
                                        look_.selected ? QFont::Bold : QFont::Medium);
    const QRectF line(0, m.frame.height() + m.labelGap, m.frame.width(), m.labelHeight);
    // Measured in the font that is drawn, as bold and medium can cut the same name at different
    // places.
    const QString text = QFontMetricsF(font).elidedText(look_.label, Qt::ElideRight, line.width());
    painter.setFont(font);
    painter.setPen(look_.textColor);
    // Multiplies what the painter already has: in an item at 0.5 an unselected label gets 0.375.
    painter.setOpacity(painter.opacity() * (look_.selected ? 1.0 : kUnselectedLabelOpacity));
    painter.drawText(line, Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine, text);
}

} // namespace mivo::editor
