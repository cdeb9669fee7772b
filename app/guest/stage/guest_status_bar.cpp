/*
 * Draws a line of status text centred in a rounded box, and tells the layout how much room it
 * needs. The tone picks the pair of colours, while the text drives the size: a preferred width
 * that keeps it on one line, and a height that grows when a narrower bar wraps it. Measuring and
 * painting share one font, padding and alignment, and must change together or the text would no
 * longer fit its box.
 */
#include "app/guest/stage/guest_status_bar.h"

#include "app/shell/theme.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>

namespace mivo::guest {
namespace {

constexpr double kRadius = 8;
constexpr int kPaddingX = 20;
constexpr int kPaddingY = 12;
// The theme has no medium title style; this is its size and weight, bold as the bar wants.
constexpr int kTitleMediumPixels = 16;

QFont barFont() {
    return shell::themeFont(kTitleMediumPixels, QFont::Bold);
}

} // namespace

QString guestStatusToneText(GuestStatusTone tone) {
    switch (tone) {
    case GuestStatusTone::neutral:
        return QStringLiteral("GuestStatusTone.neutral");
    case GuestStatusTone::success:
        return QStringLiteral("GuestStatusTone.success");
    case GuestStatusTone::warning:
        return QStringLiteral("GuestStatusTone.warning");
    case GuestStatusTone::error:
        return QStringLiteral("GuestStatusTone.error");
    }
    // Reached only by a value outside the enum. With no default case, a compiler that checks
    // switches can point out a tone added later.
    return {};
}

GuestStatusBar::Colors GuestStatusBar::colorsFor(GuestStatusTone tone) {
    const shell::ThemeColors& theme = shell::themeColors();
    switch (tone) {
    case GuestStatusTone::neutral:
        return {theme.surfaceContainerHighest, theme.onSurfaceVariant};
    case GuestStatusTone::success:
        return {QColor(0xDD, 0xF7, 0xE7), QColor(0x15, 0x5E, 0x35)};
    case GuestStatusTone::warning:
        return {QColor(0xFF, 0xF2, 0xCC), QColor(0x6B, 0x4E, 0x00)};
    case GuestStatusTone::error:
        // The theme has no error container; the error colour stands in for it.
        return {theme.error, theme.onError};
    }
    return {theme.surfaceContainerHighest, theme.onSurfaceVariant};
}

GuestStatusBar::GuestStatusBar(QString text, GuestStatusTone tone, QWidget* parent)
    : QWidget(parent), text_(std::move(text)), tone_(tone) {
    setObjectName(QStringLiteral("guest-status-bar"));
    // Leaves the corners outside the rounded box clear, so that what lies beneath shows there.
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void GuestStatusBar::setStatus(QString text, GuestStatusTone tone) {
    text_ = std::move(text);
    tone_ = tone;
    // A new text may need another width or number of lines; without this the layout would keep the
    // old size.
    updateGeometry();
    update();
}

QSize GuestStatusBar::sizeHint() const {
    const QFontMetrics metrics(barFont());
    // The width the text takes when drawn on one line: its advance alone may fall a pixel short
    // of it, which wraps a line that fits.
    const int width =
        metrics.boundingRect(QRect(0, 0, 100000, 100000), Qt::AlignCenter, text_).width() + 1;
    // A text measured at 200 pixels gives 201 with the spare one, and 241 with 20 of padding on
    // each side.
    return {width + 2 * kPaddingX, metrics.height() + 2 * kPaddingY};
}

int GuestStatusBar::heightForWidth(int width) const {
    const QFontMetrics metrics(barFont());
    // A bar 300 wide leaves 260 for the text. The lower limit of 1 keeps the measuring box valid
    // when the bar is no wider than its padding.
    const QRect lines =
        metrics.boundingRect(QRect(0, 0, std::max(1, width - 2 * kPaddingX), 100000),
                             Qt::AlignCenter | Qt::TextWordWrap, text_);
    // An empty text still gets the height of one line, so the bar doesn't shrink to its padding.
    return std::max(metrics.height(), lines.height()) + 2 * kPaddingY;
}

void GuestStatusBar::paintEvent(QPaintEvent*) {
    const Colors colors = colorsFor(tone_);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colors.background);
    painter.drawRoundedRect(QRectF(rect()), kRadius, kRadius);
    painter.setFont(barFont());
    painter.setPen(colors.text);
    // The same padding and wrapping as in heightForWidth(), so the lines break where they were
    // measured.
    const QRect area = rect().adjusted(kPaddingX, kPaddingY, -kPaddingX, -kPaddingY);
    painter.drawText(area, Qt::AlignCenter | Qt::TextWordWrap, text_);
}

} // namespace mivo::guest
