/*
 * Draws a tab or sidebar entry whose highlight can move between its plain and lit looks. The
 * transition calls back for a repaint, and each paint reads its value once, for both the fill's
 * opacity and the ink's colour, so the two stay in step. The size hint and the painting share the
 * same icon and padding widths, so an entry at its hinted width shows its whole label.
 */
#include "app/admin/admin_highlight_button.h"

#include "app/shell/theme.h"

#include <QPainter>

namespace mivo::admin {

namespace {

// Blends each channel on a straight line, alpha included: t = 0 gives a, t = 1 gives b, and 0.2 to
// 0.6 at t = 0.5 gives 0.4.
QColor mix(const QColor& a, const QColor& b, double t) {
    const auto channel = [t](double x, double y) { return x + (y - x) * t; };
    return QColor::fromRgbF(
        float(channel(a.redF(), b.redF())), float(channel(a.greenF(), b.greenF())),
        float(channel(a.blueF(), b.blueF())), float(channel(a.alphaF(), b.alphaF())));
}

} // namespace

AdminHighlightButton::AdminHighlightButton(std::optional<AdminIcon> icon, const QString& label,
                                           Look look, double from, double to,
                                           const HighlightTransition::Motion& motion,
                                           QWidget* parent)
    : QAbstractButton(parent), icon_(icon), look_(look),
      transition_(from, to, motion, [this] { update(); }) {
    setText(label);
    setFont(shell::themeFont(shell::kButtonLabelPixels, QFont::Black));
    setFixedHeight(look_.height);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize AdminHighlightButton::sizeHint() const {
    // A label 100 wide with a 20 pixel icon asks for 100 + 32 + 40 = 172.
    return {QFontMetrics(font()).horizontalAdvance(text()) + iconWidth() + 2 * kPadding,
            look_.height};
}

void AdminHighlightButton::paintEvent(QPaintEvent*) {
    const double lit = transition_.value();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (lit > 0) {
        QColor fill = look_.fill;
        fill.setAlphaF(float(fill.alphaF() * lit));
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()), look_.radius, look_.radius);
    }
    QColor ink = mix(look_.plainInk, look_.litInk, lit);
    if (!isEnabled()) {
        ink.setAlphaF(ink.alphaF() * 0.6f);
    }
    painter.setPen(ink);
    const QFontMetrics metrics(font());
    const int contentWidth = metrics.horizontalAdvance(text()) + iconWidth();
    // Never less than the padding: content 132 wide starts at 84 in a 300 wide entry, but at 20
    // rather than 9 in a 150 wide one, where the label is then elided.
    int x = look_.centred ? std::max(kPadding, (width() - contentWidth) / 2) : kPadding;
    if (icon_) {
        painter.setFont(shell::themeFont(look_.iconPixels, QFont::Bold));
        painter.drawText(QRect(x, 0, look_.iconPixels, height()), Qt::AlignCenter,
                         adminIconGlyph(*icon_));
        x += iconWidth();
    }
    painter.setFont(font());
    painter.drawText(QRect(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft,
                     metrics.elidedText(text(), Qt::ElideRight, width() - x - kPadding));
}

} // namespace mivo::admin
