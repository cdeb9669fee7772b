/*
 * Draws and lays out the visible parts of a touch keyboard. Buttons paint themselves from the
 * theme and are handed to a row, which becomes their parent and divides its width among its slots
 * on each resize. The value box receives text, caret index and caret visibility through display()
 * and rebuilds its text layout when the text or index changes. A press on the box is only reported
 * as a position; cursorIndexForOffset() turns a position into an index using the same layout.
 * Painting and hit testing both start from textTop(), so they have to keep sharing it.
 */
#include "app/shell/booth_keyboard_widgets.h"

#include "app/shell/theme.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLine>
#include <algorithm>
#include <cmath>

namespace mivo::shell {

namespace {

constexpr int kKeyRadius = 8;
constexpr int kKeyLabelPixels = 18;
constexpr qreal kCaretWidth = 2;
constexpr qreal kCaretHeight = 28;
constexpr int kCaretFadeMs = 80;

QColor blend(const QColor& base, const QColor& over, qreal share) {
    // Each channel moves the given share of the way: from 1.0 towards 0.0 with a share of 0.12 it
    // becomes 0.88.
    return QColor::fromRgbF(base.redF() + (over.redF() - base.redF()) * share,
                            base.greenF() + (over.greenF() - base.greenF()) * share,
                            base.blueF() + (over.blueF() - base.blueF()) * share);
}

// QTextLayout breaks lines only at the line separator.
QString forLayout(QString text) {
    // One character replaces one character, so a caret index into the value is the same index into
    // the layout.
    return text.replace(QLatin1Char('\n'), QChar(QChar::LineSeparator));
}

} // namespace

BoothKeyButton::BoothKeyButton(const QString& label, int iconPixels, QWidget* parent)
    : QAbstractButton(parent), iconPixels_(iconPixels) {
    setText(label);
    // Touch keys: no focus, so the dialog keeps every hardware key.
    setFocusPolicy(Qt::NoFocus);
    // A positive iconPixels marks an icon key and is its font size; zero or less means a text
    // label in the common size. paintEvent() makes the same distinction.
    setFont(iconPixels > 0 ? themeFont(iconPixels) : themeFont(kKeyLabelPixels, QFont::ExtraBold));
}

void BoothKeyButton::setSelected(bool selected) {
    if (selected_ != selected) {
        selected_ = selected;
        update();
    }
}

void BoothKeyButton::paintEvent(QPaintEvent*) {
    const ThemeColors& colours = themeColors();
    const QColor fill = selected_ ? colours.primaryContainer : colours.secondaryContainer;
    const QColor ink = selected_ ? colours.onPrimaryContainer : colours.onSecondaryContainer;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), kKeyRadius, kKeyRadius);
    // A pressed key darkens towards its text colour, inside its own shape.
    painter.fillPath(shape, isDown() ? blend(fill, ink, 0.12) : fill);
    painter.setPen(ink);
    painter.setFont(font());
    if (iconPixels_ <= 0) {
        painter.drawText(rect(), Qt::AlignCenter, text());
        return;
    }
    // An icon glyph is centred by its own outline, not by the line it sits on (the space bar's
    // glyph lies on the baseline).
    const QRectF outline = QFontMetricsF(font()).tightBoundingRect(text());
    // drawText() with a point puts the baseline there. With the outline's centre at (10, -4) and
    // the key's at (50, 30), the origin is (40, 34), which brings the outline's centre onto the
    // key's.
    const QPointF origin = QRectF(rect()).center() - outline.center();
    painter.drawText(origin, text());
}

BoothKeyRow::BoothKeyRow(int topSpace, int bottomSpace, QWidget* parent)
    : QWidget(parent), topSpace_(topSpace), bottomSpace_(bottomSpace) {
    // The height is fixed to sizeHint(), which follows the tallest key; hence updateGeometry()
    // after each added key. The width is left to the parent.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void BoothKeyRow::addKey(BoothKeyButton* key, int weight, int keyHeight) {
    key->setParent(this);
    slots_.push_back({key, weight, 0, keyHeight});
    updateGeometry();
}

void BoothKeyRow::addFixedKey(BoothKeyButton* key, int width, int keyHeight) {
    key->setParent(this);
    slots_.push_back({key, 0, width, keyHeight});
    updateGeometry();
}

void BoothKeyRow::addFillingKey(BoothKeyButton* key, int keyHeight) {
    key->setParent(this);
    slots_.push_back({key, 0, 0, keyHeight});
    updateGeometry();
}

void BoothKeyRow::addSpacer(int weight) {
    // A null key marks a gap. It has no height, so the size hint does not change.
    slots_.push_back({nullptr, weight, 0, 0});
}

int BoothKeyRow::keysHeight() const {
    int tallest = 0;
    for (const Slot& slot : slots_) {
        tallest = std::max(tallest, slot.height);
    }
    return tallest;
}

QSize BoothKeyRow::sizeHint() const {
    return {0, topSpace_ + keysHeight() + bottomSpace_};
}

void BoothKeyRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

void BoothKeyRow::place() {
    // Fixed slots take their key's width and its side room; the rest is shared by weight, and
    // a filling slot takes what is left after that.
    int fixed = 0;
    int weights = 0;
    int filling = 0;
    for (const Slot& slot : slots_) {
        if (slot.fixedWidth > 0) {
            fixed += slot.fixedWidth + 2 * kKeySide;
        } else if (slot.weight > 0) {
            weights += slot.weight;
        } else {
            ++filling;
        }
    }
    const qreal free = std::max(0, width() - fixed);
    // With a filling slot in the row the weights count for nothing, and the filling slots split
    // the free width equally. Otherwise 1000 free pixels over a total weight of 10 give 100 per
    // unit. The test for zero weights also avoids a division by zero.
    const qreal perWeight = filling > 0 || weights == 0 ? 0 : free / weights;
    const qreal fillWidth = filling > 0 ? free / filling : 0;
    const int rowHeight = keysHeight();
    qreal x = 0;
    for (const Slot& slot : slots_) {
        const qreal slotWidth = slot.fixedWidth > 0 ? slot.fixedWidth + 2 * kKeySide
                                : slot.weight > 0   ? slot.weight * perWeight
                                                    : fillWidth;
        if (slot.key) {
            // Both edges are rounded from the running position, so neighbours share an edge and
            // errors do not add up: slots of 66.67 end at 67, 133 and 200.
            const int left = int(std::round(x)) + kKeySide;
            const int right = int(std::round(x + slotWidth)) - kKeySide;
            // A key lower than the row is centred in it: 40 in a row of 60 starts 10 below the top
            // space.
            const int top = topSpace_ + (rowHeight - slot.height) / 2;
            slot.key->setGeometry(left, top, std::max(0, right - left), slot.height);
        }
        x += slotWidth;
    }
}

BoothValueBox::BoothValueBox(int minimumHeight, int maximumHeight, int width, QWidget* parent)
    : QWidget(parent), minimumHeight_(minimumHeight), maximumHeight_(maximumHeight) {
    setFixedWidth(width);
    setFont(textStyleFont(TextStyle::headlineSmall));
    setCursor(Qt::IBeamCursor);
    caretFade_.setDuration(kCaretFadeMs);
    connect(&caretFade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        caretOpacity_ = value.toReal();
        update();
    });
    relayout();
}

void BoothValueBox::display(const QString& text, int cursorIndex, bool caretVisible) {
    if (text != text_ || cursorIndex != cursorIndex_ || !layout_) {
        text_ = text;
        cursorIndex_ = cursorIndex;
        relayout();
    }
    if (caretVisible != caretShown_) {
        caretShown_ = caretVisible;
        caretFade_.stop();
        // The fade starts from the opacity reached so far, so a change in the middle of a fade
        // does not make the caret jump.
        caretFade_.setStartValue(caretOpacity_);
        caretFade_.setEndValue(caretVisible ? 1.0 : 0.0);
        caretFade_.start();
    }
    update();
}

void BoothValueBox::relayout() {
    const qreal innerWidth = width() - 2 * kSideMargin;
    layout_ = std::make_unique<QTextLayout>(forLayout(text_), font());
    QTextOption option(Qt::AlignLeft);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout_->setTextOption(option);
    layout_->setCacheEnabled(true);
    qreal y = 0;
    layout_->beginLayout();
    for (QTextLine line = layout_->createLine(); line.isValid(); line = layout_->createLine()) {
        line.setLineWidth(innerWidth);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout_->endLayout();
    // Never less than one line of the font, so the box keeps its height for an empty value.
    textHeight_ = std::max(y, QFontMetricsF(font()).height());

    const int wanted = int(std::ceil(textHeight_)) + 2 * kTopMargin;
    // The box grows with its text between the two limits; beyond the upper one the text scrolls
    // instead. The minimum must not exceed the maximum, as std::clamp requires.
    setFixedHeight(std::clamp(wanted, minimumHeight_, maximumHeight_));

    // Keep the caret's line inside the box.
    const int caretPosition = std::clamp(cursorIndex_, 0, int(text_.size()));
    const QTextLine line = layout_->lineForTextPosition(caretPosition);
    const qreal maxScroll = std::max<qreal>(0, textHeight_ - innerHeight());
    if (line.isValid()) {
        // Scrolls only as far as needed. With 60 visible and lines of 30, a caret on the third
        // line ends at 90, so the scroll becomes 30; moving back to the second line, at 30,
        // changes nothing.
        if (line.y() < scroll_) {
            scroll_ = line.y();
        } else if (line.y() + line.height() > scroll_ + innerHeight()) {
            scroll_ = line.y() + line.height() - innerHeight();
        }
    }
    scroll_ = std::clamp(scroll_, qreal(0), maxScroll);
}

qreal BoothValueBox::textTop() const {
    // Centred while the text fits; from the top margin, scrolled, once it is taller.
    const qreal spare = innerHeight() - textHeight_;
    return kTopMargin + (spare > 0 ? spare / 2 : -scroll_);
}

int BoothValueBox::cursorIndexForOffset(QPointF position) const {
    const qreal x = position.x() - kSideMargin;
    const qreal y = position.y() - textTop();
    int index = 0;
    for (int i = 0; i < layout_->lineCount(); ++i) {
        const QTextLine line = layout_->lineAt(i);
        // The tapped line, or the nearest one above or below the text.
        if (y < line.y() + line.height() || i == layout_->lineCount() - 1) {
            // Picks the boundary between characters nearest to the tap, so a tap on the right half
            // of a letter puts the caret behind it.
            index = line.xToCursor(x, QTextLine::CursorBetweenCharacters);
            break;
        }
    }
    return std::clamp(index, 0, int(text_.size()));
}

void BoothValueBox::mousePressEvent(QMouseEvent* event) {
    emit tapped(event->position());
    event->accept();
}

void BoothValueBox::paintEvent(QPaintEvent*) {
    const ThemeColors& colours = themeColors();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Moved in by half a pixel so that the one-pixel border falls on whole pixels and stays sharp.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(colours.outlineVariant, 1));
    painter.setBrush(colours.surfaceContainerHighest);
    painter.drawRoundedRect(box, 8, 8);

    // Scrolled text may reach past the box; the clip keeps it and the caret off the border.
    painter.setClipRect(rect().adjusted(1, 1, -1, -1));
    painter.setPen(colours.onSurface);
    const QPointF origin(kSideMargin, textTop());
    layout_->draw(&painter, origin);

    const int caretPosition = std::clamp(cursorIndex_, 0, int(text_.size()));
    const QTextLine line = layout_->lineForTextPosition(caretPosition);
    if (line.isValid() && caretOpacity_ > 0) {
        const qreal x = origin.x() + line.cursorToX(caretPosition);
        // The caret has its own fixed height and is centred on its line: on a line of 32 it runs
        // from 2 to 30.
        const qreal middle = origin.y() + line.y() + line.height() / 2;
        QColor caret = colours.primary;
        caret.setAlphaF(caretOpacity_);
        painter.fillRect(
            QRectF(x - kCaretWidth / 2, middle - kCaretHeight / 2, kCaretWidth, kCaretHeight),
            caret);
    }
}

} // namespace mivo::shell
