/*
 * Stacks a sparkle, a title, the text of the current stage, a stage indicator and an optional fact
 * on a dark rounded card. The indicator and the fact are child items that draw themselves; the
 * rest is painted here. layOut computes the positions and the card's height from the width and the
 * texts, and paint relies on what it stored, so a change of width, of texts or of the fact's
 * presence must go through layOut. A change of stage only fades the text and tells the indicator.
 */
#include "app/guest/ai_processing_card.h"

#include "app/guest/ai_fun_fact.h"
#include "app/guest/ai_stage_indicator.h"
#include "app/guest/stage/designed_painting.h"
#include "app/guest/stage/picker_text.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace mivo::guest {
namespace {

constexpr double kPadding = 28;
constexpr double kRadius = 28;
constexpr double kSparkle = 44;
constexpr double kSparkleGap = 14;
constexpr double kTitleSize = 27;
constexpr int kTitleLines = 3;
constexpr double kTitleGap = 8;
constexpr double kStageSize = 20;
constexpr int kStageLines = 2;
constexpr double kStageGap = 18;
constexpr double kFactGap = 24;
constexpr double kCardLineHeight = 1.25;
// Dark enough under white text whatever the photo shows through the veil.
const QColor kCardColour(18, 18, 22);
constexpr double kCardOpacity = 0.8;

QFont titleFont() {
    return designedFont(kTitleSize, 700);
}

QFont stageFont() {
    return designedFont(kStageSize, 400);
}

double linesHeight(int lines, const QFont& font) {
    return lines * kCardLineHeight * font.pixelSize();
}

// A four-pointed star with curved flanks, and a small one beside it.
QPainterPath sparklePath(const QRectF& box) {
    const auto star = [](QPointF centre, double radius) {
        QPainterPath path;
        // The control points lie close to the centre on both axes, which draws the flanks inwards;
        // a smaller factor gives thinner points.
        const double waist = radius * 0.18;
        path.moveTo(centre.x(), centre.y() - radius);
        path.quadTo(centre.x() + waist, centre.y() - waist, centre.x() + radius, centre.y());
        path.quadTo(centre.x() + waist, centre.y() + waist, centre.x(), centre.y() + radius);
        path.quadTo(centre.x() - waist, centre.y() + waist, centre.x() - radius, centre.y());
        path.quadTo(centre.x() - waist, centre.y() - waist, centre.x(), centre.y() - radius);
        return path;
    };
    const double size = std::min(box.width(), box.height());
    // In a box of 44 the large star has a radius of 18.48 and sits 3.52 left of the centre, so its
    // point just reaches the left edge. The small one, 14.52 to the right with a radius of 7.48,
    // just reaches the right edge.
    QPainterPath path = star(box.center() + QPointF(-size * 0.08, size * 0.06), size * 0.42);
    path.addPath(star(box.center() + QPointF(size * 0.33, -size * 0.3), size * 0.17));
    return path;
}

} // namespace

// The height starts at 0 and gets its real value from layOut at the end, once the child items
// exist. The children have the card as parent, which deletes them.
AiProcessingCard::AiProcessingCard(double width, AiCardTexts texts, AiProcessingStage stage,
                                   std::optional<QString> fact, QColor accent,
                                   QGraphicsItem* parent)
    : DesignedItem(QSizeF(width, 0), parent), texts_(std::move(texts)), stage_(stage),
      accent_(accent), stageText_(kStageFade, this, [this] { update(); }),
      indicator_(new AiStageIndicator(width - 2 * kPadding, stage, accent, this)) {
    setAcceptedMouseButtons(Qt::NoButton);
    // The stage's number is the index into the texts, so their order must follow that of the enum.
    stageText_.replace(texts_.stages[std::size_t(stage)]);
    if (fact) {
        funFact_ = new AiFunFact(width - 2 * kPadding, texts_.factLabel, *fact, accent, this);
    }
    layOut();
}

AiProcessingCard::~AiProcessingCard() = default;

void AiProcessingCard::setWidth(double width) {
    if (width != size().width()) {
        setSize(QSizeF(width, size().height()));
        layOut();
    }
}

// Needs no new layout, because layOut has already reserved room for the tallest of the stage
// texts.
void AiProcessingCard::setStage(AiProcessingStage stage) {
    stage_ = stage;
    stageText_.fadeTo(texts_.stages[std::size_t(stage)]);
    indicator_->setStage(stage);
    update();
}

void AiProcessingCard::setTexts(AiCardTexts texts, std::optional<QString> fact) {
    texts_ = std::move(texts);
    // The same stage in other words, so it changes without a fade.
    stageText_.replace(texts_.stages[std::size_t(stage_)]);
    const double inner = size().width() - 2 * kPadding;
    // An existing block is kept and given new texts, a missing one is created, and without a fact
    // the block goes. This has to be settled before layOut, which adds the block's height only
    // when there is one.
    if (fact && funFact_) {
        funFact_->replaceTexts(texts_.factLabel, *fact);
    } else if (fact) {
        funFact_ = new AiFunFact(inner, texts_.factLabel, *fact, accent_, this);
    } else {
        // The pointer is cleared as well, because layOut and showFact test it to learn whether
        // there is a block.
        delete std::exchange(funFact_, nullptr);
    }
    layOut();
    update();
}

void AiProcessingCard::showFact(QString fact) {
    // Without a block the fact is dropped; only the constructor and setTexts create one.
    if (funFact_) {
        funFact_->showFact(std::move(fact));
    }
}

void AiProcessingCard::layOut() {
    const double width = size().width();
    // A card narrower than its two paddings, 56 in all, would otherwise get a negative text width.
    const double inner = std::max(0.0, width - 2 * kPadding);
    const QFont title = titleFont();
    const QFont stage = stageFont();
    titleLines_ = clampedLines(texts_.title, title, inner, kTitleLines);
    // Measures every stage's text, not just the current one, so that the card keeps its height as
    // the stages pass. If one text needs two lines, all get 2 x 1.25 x 20 = 50 with a 20 pixel
    // font. Starting at 1 keeps one line free even when all texts are empty.
    int stageLines = 1;
    for (const QString& text : texts_.stages) {
        stageLines =
            std::max<int>(stageLines, int(clampedLines(text, stage, inner, kStageLines).size()));
    }

    // 28 + 44 + 14 puts the title at 86. A one-line title in a 27 pixel font takes 33.75, and with
    // the gap of 8 the stage text starts at 127.75.
    titleTop_ = kPadding + kSparkle + kSparkleGap;
    stageTop_ = titleTop_ + linesHeight(int(titleLines_.size()), title) + kTitleGap;
    stageHeight_ = linesHeight(stageLines, stage);
    double y = stageTop_ + stageHeight_ + kStageGap;
    indicator_->setWidth(inner);
    indicator_->setPos(kPadding, y);
    y += AiStageIndicator::kHeight;
    // The gap belongs to the fact, so a card without one ends right below the indicator with the
    // usual padding.
    if (funFact_) {
        y += kFactGap;
        funFact_->setWidth(inner);
        funFact_->setPos(kPadding, y);
        y += AiFunFact::blockHeight();
    }
    setSize(QSizeF(width, y + kPadding));
}

void AiProcessingCard::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    const double width = size().width();
    const double inner = std::max(0.0, width - 2 * kPadding);
    painter->setRenderHint(QPainter::Antialiasing);
    // Drawn first, as the background for all that follows.
    paintRoundedArea(*painter, boundingRect(), kCardColour, kCardOpacity, kRadius);

    painter->setPen(Qt::NoPen);
    painter->setBrush(accent_);
    painter->drawPath(sparklePath(QRectF((width - kSparkle) / 2, kPadding, kSparkle, kSparkle)));

    const QFont title = titleFont();
    // The lines were already broken in layOut for this width, so the drawn title matches the room
    // kept for it.
    paintCentredLines(*painter, titleLines_, title, kCardLineHeight,
                      QRectF(kPadding, titleTop_, inner, 0), Qt::white);

    const QFont stage = stageFont();
    const QColor stageColour = withOpacity(Qt::white, 0.85);
    const double shown = stageText_.progress();
    const auto paintStage = [&](const QString& text, double opacity) {
        if (text.isEmpty() || opacity <= 0) {
            return;
        }
        painter->save();
        painter->setOpacity(opacity);
        // Broken into lines here and not in layOut, because during a fade two different texts are
        // drawn. Both use the same top and the reserved height, so they overlap in place.
        paintCentredLines(*painter, clampedLines(text, stage, inner, kStageLines), stage,
                          kCardLineHeight, QRectF(kPadding, stageTop_, inner, stageHeight_),
                          stageColour);
        painter->restore();
    };
    // Outside a fade the progress is 1 and the previous text is empty, so only the current one is
    // drawn.
    paintStage(stageText_.previous(), 1.0 - shown);
    paintStage(stageText_.text(), shown);
}

} // namespace mivo::guest
