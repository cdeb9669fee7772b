/*
 * Draws a rounded bubble with a tail towards the mascot and lays out its content beside that tail.
 * The side is fixed at construction and must agree in two places, the layout's margins and the
 * mirrored painting.
 */
#include "app/tutorial/tutorial_speech_bubble.h"

#include "app/shell/theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <algorithm>

namespace mivo::tutorial {

namespace {

constexpr int kBubblePadding = 14;
constexpr double kTailHalfHeight = 9;

} // namespace

SpeechBubble::SpeechBubble(bool mascotOnRight, QWidget* parent)
    : QWidget(parent), mascotOnRight_(mascotOnRight), content_(new QVBoxLayout(this)) {
    setObjectName(QStringLiteral("tutorialBubble"));
    const int tailSide = kBubblePadding + kTailRoom;
    content_->setContentsMargins(mascotOnRight ? kBubblePadding : tailSide, kBubblePadding,
                                 mascotOnRight ? tailSide : kBubblePadding, kBubblePadding);
    content_->setSpacing(6);
}

// The tail sits 46 px above the bottom but never higher than 24 from the top: a height of 100
// gives 54, a height of 60 gives 24.
double SpeechBubble::tailMiddle(double height) {
    return std::max(24.0, height - 46);
}

void SpeechBubble::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Drawn with the tail on the left, then mirrored for a mascot on the right.
    if (mascotOnRight_) {
        painter.translate(width(), 0);
        painter.scale(-1, 1);
    }
    // The half pixel puts the 1 px border on pixel centres, which keeps it sharp.
    const QRectF body = QRectF(rect()).adjusted(kTailRoom + 0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(body, kRadius, kRadius);
    const double middle = tailMiddle(height());
    QPainterPath tail;
    // The tail starts 1 px inside the body so that united() merges them into one outline.
    tail.moveTo(body.left() + 1, middle - kTailHalfHeight);
    tail.lineTo(0.5, middle);
    tail.lineTo(body.left() + 1, middle + kTailHalfHeight);
    tail.closeSubpath();
    path = path.united(tail);
    const shell::ThemeColors& colours = shell::themeColors();
    painter.setPen(QPen(colours.outlineVariant, 1));
    painter.setBrush(colours.surface);
    painter.drawPath(path);
}

} // namespace mivo::tutorial
