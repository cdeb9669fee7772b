/*
 * Draws one style card: shadow, background, two labelled pictures, the name and a border that
 * shows the selection. The sizes hang together: the name takes a fixed height at the bottom, and
 * the picture halves share what is left above it. The selected flag switches the check at once,
 * while selectedShown_ runs between 0 and 1 and drives the border's width and colour. Both the
 * animation and the picture cache work by asking for a repaint, and paint reads the current state
 * each time. The card accepts no mouse buttons; its callback runs when its owner calls tap.
 */
#include "app/guest/stage/prompt_picker_card.h"

#include "app/editor/picture_cache.h"
#include "app/guest/stage/designed_painting.h"
#include "app/guest/stage/picker_text.h"
#include "app/guest/stage/prompt_pictures.h"
#include "app/l10n/localizations.h"

#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <algorithm>

namespace mivo::guest {
namespace {

const QColor kCard = QColor::fromRgb(0x1F, 0x29, 0x37);
const QColor kCardShadow = QColor(0, 0, 0, 90);
const QColor kPlaceholder = QColor::fromRgb(0xE5, 0xE7, 0xEB);
const QColor kPlaceholderIcon = QColor::fromRgb(0x9C, 0xA3, 0xAF);
const QColor kLabelBack = QColor(0, 0, 0, qRound(0.72 * 255));
constexpr double kCardRadius = 18;
constexpr double kPictureRadius = 12;
constexpr double kPadding = 14;
constexpr double kPictureGap = 10;
constexpr double kNameSize = 22;
constexpr double kLineHeight = 1.15;
constexpr double kCardLabelSize = 15;
constexpr double kSelectedBorder = 5;
constexpr double kPlainBorder = 1;
constexpr double kPlainBorderOpacity = 0.24;
constexpr double kShadowReach = 10;
constexpr int kSelectionMs = 160;
constexpr int kBold = 700;

// A picture frame with a mountain and a crack through it.
void paintBrokenImage(QPainter& painter, const QRectF& box) {
    // The icon follows the shorter side of the box, so it keeps its shape in a tall or a wide
    // half.
    const double side = std::min(box.width(), box.height()) * 0.28;
    const QRectF icon(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
    QPen pen(kPlaceholderIcon, side / 12, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(icon, side / 10, side / 10);
    QPainterPath mountain;
    mountain.moveTo(icon.left() + side * 0.12, icon.bottom() - side * 0.18);
    mountain.lineTo(icon.left() + side * 0.38, icon.top() + side * 0.48);
    mountain.lineTo(icon.left() + side * 0.55, icon.top() + side * 0.66);
    mountain.lineTo(icon.left() + side * 0.70, icon.top() + side * 0.52);
    mountain.lineTo(icon.right() - side * 0.12, icon.bottom() - side * 0.18);
    painter.drawPath(mountain);
    painter.drawEllipse(QPointF(icon.left() + side * 0.70, icon.top() + side * 0.28), side * 0.07,
                        side * 0.07);
    // The crack: the background colour cut across the frame.
    QPen crack(kPlaceholder, side / 7, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    painter.setPen(crack);
    QPainterPath cut;
    cut.moveTo(icon.left() + side * 0.62, icon.top() - side * 0.05);
    cut.lineTo(icon.left() + side * 0.48, icon.top() + side * 0.42);
    cut.lineTo(icon.left() + side * 0.60, icon.top() + side * 0.58);
    cut.lineTo(icon.left() + side * 0.44, icon.bottom() + side * 0.05);
    painter.drawPath(cut);
}

// A filled circle with a white tick.
void paintCheck(QPainter& painter, const QRectF& box, QColor colour) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawEllipse(box);
    // The tick's points and line width are fractions of the box, so it scales with the circle.
    QPen pen(Qt::white, box.width() / 9, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    QPainterPath tick;
    tick.moveTo(box.left() + box.width() * 0.28, box.top() + box.height() * 0.52);
    tick.lineTo(box.left() + box.width() * 0.44, box.top() + box.height() * 0.67);
    tick.lineTo(box.left() + box.width() * 0.73, box.top() + box.height() * 0.36);
    painter.drawPath(tick);
}

} // namespace

PromptPickerCard::PromptPickerCard(PromptPickerCardInputs inputs, QSizeF size,
                                   QGraphicsItem* parent, editor::PictureCache& pictures)
    : DesignedItem(size, parent), inputs_(std::move(inputs)), pictures_(pictures) {
    setObjectName(QStringLiteral("prompt-card-") + inputs_.style.id);
    setAcceptedMouseButtons(Qt::NoButton);
    // A new card starts in its final state; only a later change in setInputs is animated.
    selectedShown_ = inputs_.selected ? 1 : 0;
    selectionMove_.setDuration(kSelectionMs);
    connect(&selectionMove_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        selectedShown_ = value.toDouble();
        update();
    });
    // A web picture that arrives is drawn at once.
    connect(&pictures_, &editor::PictureCache::pictureArrived, this, [this](const QUrl& url) {
        for (const auto& source :
             {promptBeforePicture(inputs_.style), promptAfterPicture(inputs_.style)}) {
            if (source && source->isWeb() && source->url() == url) {
                update();
            }
        }
    });
}

void PromptPickerCard::setInputs(PromptPickerCardInputs inputs) {
    // Compared before the move below, which overwrites the old selection.
    const bool moved = inputs.selected != inputs_.selected;
    inputs_ = std::move(inputs);
    setObjectName(QStringLiteral("prompt-card-") + inputs_.style.id);
    if (moved) {
        selectionMove_.stop();
        // Starts from the value now shown, not from 0 or 1. If the selection is taken back when
        // the border is at 0.6, it runs from 0.6 to 0 without a jump.
        selectionMove_.setStartValue(selectedShown_);
        selectionMove_.setEndValue(inputs_.selected ? 1.0 : 0.0);
        selectionMove_.start();
    }
    update();
}

void PromptPickerCard::resize(QSizeF size) {
    setSize(size);
    update();
}

void PromptPickerCard::tap() const {
    if (inputs_.onTap) {
        inputs_.onTap();
    }
}

double PromptPickerCard::nameHeight() const {
    // Room for two lines whatever the name's length, so the pictures are equally high on cards of
    // the same size: 2 × 1.15 × 22 + 14 = 64.6.
    return 2 * kLineHeight * kNameSize + kPadding;
}

QRectF PromptPickerCard::beforeRect() const {
    // A card of 320 × 460 gives each half (320 - 28 - 10) / 2 = 141 in width and 460 - 14 - 64.6 =
    // 381.4 in height. Cards too small for the padding get empty halves, not negative ones.
    const double width = (size().width() - 2 * kPadding - kPictureGap) / 2;
    const double height = std::max(0.0, size().height() - kPadding - nameHeight());
    return {kPadding, kPadding, std::max(0.0, width), height};
}

QRectF PromptPickerCard::afterRect() const {
    return beforeRect().translated(beforeRect().width() + kPictureGap, 0);
}

QRectF PromptPickerCard::boundingRect() const {
    // The shadow painted outside the card must lie within this rectangle, or the scene leaves
    // traces when the card moves. It reaches 5 to each side and 12 down; the rectangle allows 10
    // and 15.
    return DesignedItem::boundingRect().adjusted(-kShadowReach, -kShadowReach, kShadowReach,
                                                 kShadowReach * 1.5);
}

void PromptPickerCard::paintPicture(QPainter& painter, const QRectF& box,
                                    const std::optional<editor::PictureSource>& source,
                                    const QString& label) {
    painter.save();
    // The clip rounds the picture's corners and holds for the label's tag too; restore at the end
    // lifts it for the next painting.
    painter.setClipPath(roundedPath(box, kPictureRadius));
    // A style without this picture and one whose picture is not there both end at the placeholder.
    const std::optional<QImage> picture = source ? pictures_.picture(*source) : std::nullopt;
    if (picture && !picture->isNull()) {
        paintFittedPicture(painter, *picture, box, BoxFit::cover);
    } else {
        painter.fillRect(box, kPlaceholder);
        paintBrokenImage(painter, box);
    }
    const QFont font = designedFont(kCardLabelSize, kBold);
    const QFontMetricsF metrics(font);
    // Leaves 8 units beside the label and 3 above and below it. The tag follows the text's width,
    // so a longer translation widens it.
    const QSizeF tag(metrics.horizontalAdvance(label) + 16, metrics.height() + 6);
    const QRectF tagBox(box.left() + 8, box.bottom() - 8 - tag.height(), tag.width(), tag.height());
    painter.setPen(Qt::NoPen);
    painter.setBrush(kLabelBack);
    painter.drawRoundedRect(tagBox, 6, 6);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(tagBox, Qt::AlignCenter, label);
    painter.restore();
}

void PromptPickerCard::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF card = DesignedItem::boundingRect();
    // Painted from the widest layer to the narrowest, so the overlaps are darkest near the card.
    // The layers grow more downwards than sideways, and the card then covers their middle.
    for (int i = 4; i >= 1; --i) {
        const double reach = kShadowReach * i / 4;
        painter->fillPath(roundedPath(card.adjusted(-reach / 2, 0, reach / 2, reach * 1.2),
                                      kCardRadius + reach / 2),
                          withOpacity(kCardShadow, kCardShadow.alphaF() / 4));
    }
    painter->fillPath(roundedPath(card, kCardRadius), kCard);

    // Czech labels stand in when no texts are given.
    const l10n::AppLocalizations& texts =
        inputs_.texts ? *inputs_.texts : l10n::lookupAppLocalizations(u"cs");
    paintPicture(*painter, beforeRect(), promptBeforePicture(inputs_.style),
                 texts.guestStyleBeforeLabel());
    paintPicture(*painter, afterRect(), promptAfterPicture(inputs_.style),
                 texts.guestStyleAfterLabel());

    const QFont font = designedFont(kNameSize, kBold);
    // The check takes its room from the name's width, so selecting a card may wrap or cut a long
    // name differently.
    const double check = inputs_.selected ? kNameSize * 1.2 : 0;
    const double checkGap = inputs_.selected ? 8 : 0;
    const double textWidth = size().width() - 2 * kPadding - check - checkGap;
    const QStringList lines = clampedLines(inputs_.style.name, font, textWidth, 2);
    const double lineStep = kLineHeight * font.pixelSize();
    // A single line moves down by half a step, so it stands in the middle of the room for two. An
    // empty name gives no lines and no check.
    const double top =
        beforeRect().bottom() + kPadding / 2 + (2 - double(lines.size())) * lineStep / 2;
    const QRectF nameBox(kPadding + check + checkGap, top, textWidth, 0);
    paintCentredLines(*painter, lines, font, kLineHeight, nameBox, Qt::white);
    if (inputs_.selected && !lines.isEmpty()) {
        // Just before the first line, which stands centred.
        const double first = QFontMetricsF(font).horizontalAdvance(lines.front());
        // On a card 320 wide the name's area starts at 48.4 and is 257.6 wide. A first line of 100
        // then starts at 127.2 and the check at 92.8, so the two together are centred on the card.
        const double left = nameBox.left() + (nameBox.width() - first) / 2 - checkGap - check;
        paintCheck(*painter, QRectF(left, top + (lineStep - check) / 2, check, check),
                   inputs_.selectedColour);
    }

    // Goes from 1 to 5 units; halfway through the animation it is 3.
    const double border = kPlainBorder + (kSelectedBorder - kPlainBorder) * selectedShown_;
    const QColor colour = mixedColour(withOpacity(Qt::white, kPlainBorderOpacity),
                                      inputs_.selectedColour, selectedShown_);
    QPen pen(colour, border);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    // A pen paints half its width to each side of the path. Moving the path in by that half, and
    // taking it off the radius, keeps the outer edge on the card's edge at any width.
    painter->drawPath(roundedPath(card.adjusted(border / 2, border / 2, -border / 2, -border / 2),
                                  kCardRadius - border / 2));
}

} // namespace mivo::guest
