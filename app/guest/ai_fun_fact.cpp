/*
 * Paints a one-line label and, below it, a box for a fact of up to three lines. The height comes
 * from the fonts and the line limit alone, so neither a new fact nor a new width alters it. The
 * fact lives in a cross-fade, whose steps ask for repaints; paint then draws the old and the new
 * fact over each other with opposite opacities.
 */
#include "app/guest/ai_fun_fact.h"

#include "app/guest/stage/designed_painting.h"
#include "app/guest/stage/picker_text.h"

#include <QPainter>

namespace mivo::guest {
namespace {

constexpr double kLabelSize = 15;
constexpr double kFactSize = 19;
constexpr double kLineHeight = 1.3;
constexpr double kLabelGap = 8;

QFont labelFont() {
    QFont font = designedFont(kLabelSize, 700);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.5);
    return font;
}

QFont factFont() {
    return designedFont(kFactSize, 400);
}

double labelHeight() {
    return kLineHeight * labelFont().pixelSize();
}

} // namespace

AiFunFact::AiFunFact(double width, QString label, QString fact, QColor accent,
                     QGraphicsItem* parent)
    : DesignedItem(QSizeF(width, blockHeight()), parent), label_(std::move(label)), accent_(accent),
      fact_(kFade, this, [this] { update(); }) {
    // Takes no presses, so they pass to whatever lies beneath.
    setAcceptedMouseButtons(Qt::NoButton);
    // Set without a fade, so the first fact is fully visible from the start.
    fact_.replace(std::move(fact));
}

// With fonts of 15 and 19 pixels: 19.5 for the label, 8 for the gap and 3 x 24.7 for the fact give
// 101.6.
double AiFunFact::blockHeight() {
    return labelHeight() + kLabelGap + kMaxLines * kLineHeight * factFont().pixelSize();
}

void AiFunFact::setWidth(double width) {
    setSize(QSizeF(width, blockHeight()));
    update();
}

void AiFunFact::showFact(QString fact) {
    fact_.fadeTo(std::move(fact));
    update();
}

void AiFunFact::replaceTexts(QString label, QString fact) {
    label_ = std::move(label);
    fact_.replace(std::move(fact));
    update();
}

QString AiFunFact::label() const {
    return label_.toUpper();
}

// Uses the font, width and line limit that paint uses; they must stay alike for the answer to
// match what is drawn.
QStringList AiFunFact::factLines() const {
    return clampedLines(fact_.text(), factFont(), size().width(), kMaxLines);
}

void AiFunFact::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    const double width = size().width();
    const QFont labelText = labelFont();
    paintCentredLines(*painter, clampedLines(label(), labelText, width, 1), labelText, kLineHeight,
                      QRectF(0, 0, width, labelHeight()), accent_);

    const QFont factText = factFont();
    const QRectF box(0, labelHeight() + kLabelGap, width,
                     size().height() - labelHeight() - kLabelGap);
    // Read once for both texts, so their opacities add up to 1: at 0.25 the old fact has 0.75 and
    // the new one 0.25.
    const double shown = fact_.progress();
    const auto paintFact = [&](const QString& fact, double opacity) {
        // Outside a fade the previous fact is empty and is skipped here.
        if (fact.isEmpty() || opacity <= 0) {
            return;
        }
        // Keeps the opacity of one fact from carrying over to the next drawing.
        painter->save();
        painter->setOpacity(opacity);
        // Centred both ways in the box: a short fact sits in its middle.
        const QStringList lines = clampedLines(fact, factText, width, kMaxLines);
        // With a 19 pixel font one line is 24.7 high in a box of 74.1, so it starts 24.7 below the
        // top of the box.
        const double linesHeight = lines.size() * kLineHeight * factText.pixelSize();
        paintCentredLines(*painter, lines, factText, kLineHeight,
                          box.adjusted(0, (box.height() - linesHeight) / 2, 0, 0), Qt::white);
        painter->restore();
    };
    paintFact(fact_.previous(), 1.0 - shown);
    paintFact(fact_.text(), shown);
}

} // namespace mivo::guest
